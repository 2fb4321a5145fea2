#include "shell/setup_window.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl2.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfxlib/image_format.h"
#include "shell/data_path.h"
#include "shell/shell.h"

namespace {

const char setup_title[] = "Velmora Party 2 Invitation - Setup";
const int setup_width = 640;
const int setup_height = 372;
const char emblem_name[] = "data\\logo\\alfa.tga";
const char font_regular[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char font_bold[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The party's colours, as the content's pictures paint them.
const ImVec4 colour_cyan(0.25f, 0.85f, 1.00f, 1.0f);
const ImVec4 colour_ice(0.80f, 0.97f, 1.00f, 1.0f);
const ImVec4 colour_violet(0.55f, 0.30f, 1.00f, 1.0f);
const ImVec4 colour_magenta(0.85f, 0.30f, 0.95f, 1.0f);
const ImVec4 colour_deep(0.20f, 0.10f, 0.55f, 1.0f);

ImVec4 shade(ImVec4 c, float k, float alpha = 1.0f) { return ImVec4(c.x * k, c.y * k, c.z * k, alpha); }

enum { SIZE_CAPACITY = 64, RATE_CAPACITY = 8, TAB_CAPACITY = 16 };

// One offered window or display size.
struct SizeChoice {
  int width, height;
  int display_mode;  // one of the display's full-screen modes
  int desktop;       // the desktop's own size
  char label[64];
};

struct RateChoice {
  uint32_t rate;
  char label[48];
};

// The window's whole state for one showing.
struct SetupWindow {
  SDL_Window* window;
  SDL_GLContext context;
  GLuint emblem;  // 0: the emblem could not be loaded
  ImFont* heading_font;
  SizeChoice sizes[SIZE_CAPACITY];
  int size_count, size_pick;
  RateChoice rates[RATE_CAPACITY];
  int rate_count, rate_pick;
  int bits_pick;  // index into bits_values
  bool fullscreen, sound, vsync;
  // Keyboard: the tab order seen in the last frame, and where Tab goes next.
  ImGuiID tab_ids[TAB_CAPACITY];
  int tab_count;
  ImGuiID tab_target;
  ImGuiID run_id, cancel_id;
  int enter_held_in_popup;  // Enter picks the highlighted entry of an open list
  int frames;
  int result;  // -1 while open
};

const uint32_t bits_values[] = {32, 24, 16};
const char* const bits_labels[] = {"32-bit true colour", "24-bit true colour", "16-bit high colour"};

const char* aspect_name(int w, int h) {
  if (w * 3 == h * 4) return "4:3";
  if (w * 9 == h * 16) return "16:9";
  if (w * 10 == h * 16) return "16:10";
  if (w * 4 == h * 5) return "5:4";
  if (w * 9 == h * 21 || w * 27 == h * 64 || w * 10 == h * 24) return "21:9";
  return "";
}

// Adds a size once; the flags of a size offered twice are merged.
void add_size(SetupWindow* s, int w, int h, int display_mode, int desktop) {
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return;
  for (int i = 0; i < s->size_count; ++i) {
    SizeChoice* c = &s->sizes[i];
    if (c->width == w && c->height == h) {
      c->display_mode |= display_mode;
      c->desktop |= desktop;
      return;
    }
  }
  if (s->size_count == SIZE_CAPACITY) return;
  SizeChoice* c = &s->sizes[s->size_count++];
  memset(c, 0, sizeof *c);
  c->width = w;
  c->height = h;
  c->display_mode = display_mode;
  c->desktop = desktop;
}

void make_size_list(SetupWindow* s, const DemoSettings* settings) {
  static const int window_sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 960}};
  for (const auto& ws : window_sizes) add_size(s, ws[0], ws[1], 0, 0);
  int modes = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < modes; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) == 0) add_size(s, m.w, m.h, 1, 0);
  }
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) add_size(s, desktop.w, desktop.h, 0, 1);
  // A size from the command line or the remembered file is always offered.
  add_size(s, (int)settings->width, (int)settings->height, 0, 0);
  // Smallest first; insertion sort keeps it short and stable.
  for (int i = 1; i < s->size_count; ++i)
    for (int j = i; j > 0; --j) {
      SizeChoice* a = &s->sizes[j - 1];
      SizeChoice* b = &s->sizes[j];
      long area_a = (long)a->width * a->height, area_b = (long)b->width * b->height;
      if (area_a < area_b || (area_a == area_b && a->width <= b->width)) break;
      SizeChoice t = *a;
      *a = *b;
      *b = t;
    }
  s->size_pick = 0;
  for (int i = 0; i < s->size_count; ++i) {
    SizeChoice* c = &s->sizes[i];
    const char* aspect = aspect_name(c->width, c->height);
    const char* where = c->desktop ? "desktop" : c->display_mode ? "" : "window only";
    snprintf(c->label, sizeof c->label, "%d \xC3\x97 %d%s%s%s%s", c->width, c->height, *aspect ? "   " : "",
             aspect, *where ? (*aspect ? " \xC2\xB7 " : "   ") : "", where);
    if (c->width == (int)settings->width && c->height == (int)settings->height) s->size_pick = i;
  }
}

void make_rate_list(SetupWindow* s, uint32_t current) {
  static const RateChoice offered[] = {
      {48000, "48000 Hz (best for the song)"}, {44100, "44100 Hz (CD)"}, {32000, "32000 Hz"}, {22050, "22050 Hz"}};
  s->rate_count = 0;
  s->rate_pick = -1;
  for (const RateChoice& r : offered) {
    if (r.rate == current) s->rate_pick = s->rate_count;
    s->rates[s->rate_count++] = r;
  }
  if (s->rate_pick < 0) {
    RateChoice* r = &s->rates[s->rate_count];
    r->rate = current;
    snprintf(r->label, sizeof r->label, "%u Hz", (unsigned)current);
    s->rate_pick = s->rate_count++;
  }
}

// The emblem as an RGBA texture. The pictures are painted to be added onto
// black, so alpha is the brightest channel and the colour is divided by it:
// blended over the window it looks as it does over the demo's frames.
GLuint load_emblem(void) {
  Bitmap b;
  memset(&b, 0, sizeof b);
  if (bitmap_load(emblem_name, &b) != GFX_OK) return 0;
  uint32_t count = (uint32_t)b.width * b.height;
  uint8_t* rgba = new uint8_t[(size_t)count * 4];
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t r, g, bl;
    if (b.bpp == 32) {
      bl = b.pixels[i * 4], g = b.pixels[i * 4 + 1], r = b.pixels[i * 4 + 2];
    } else if (b.bpp == 24) {
      r = b.pixels[i * 3], g = b.pixels[i * 3 + 1], bl = b.pixels[i * 3 + 2];
    } else {
      const uint8_t* p = b.palette ? b.palette + b.pixels[i] * 3 : nullptr;
      r = p ? p[0] : b.pixels[i], g = p ? p[1] : b.pixels[i], bl = p ? p[2] : b.pixels[i];
    }
    uint8_t a = r > g ? (r > bl ? r : bl) : (g > bl ? g : bl);
    uint8_t* o = rgba + (size_t)i * 4;
    o[0] = a ? (uint8_t)(r * 255 / a) : 0;
    o[1] = a ? (uint8_t)(g * 255 / a) : 0;
    o[2] = a ? (uint8_t)(bl * 255 / a) : 0;
    o[3] = a;
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, b.width, b.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  delete[] rgba;
  bitmap_free(&b);
  return texture;
}

void apply_style(SetupWindow* s) {
  ImGuiStyle& style = ImGui::GetStyle();
  ImGui::StyleColorsDark(&style);
  style.WindowPadding = ImVec2(18, 16);
  style.FramePadding = ImVec2(10, 5);
  style.ItemSpacing = ImVec2(10, 8);
  style.FrameRounding = 3;
  style.PopupRounding = 3;
  style.GrabRounding = 3;
  style.WindowBorderSize = 0;
  style.FrameBorderSize = 1;
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = colour_ice;
  c[ImGuiCol_TextDisabled] = shade(colour_ice, 0.45f);
  c[ImGuiCol_WindowBg] = ImVec4(0.025f, 0.015f, 0.06f, 1.0f);
  c[ImGuiCol_PopupBg] = ImVec4(0.05f, 0.03f, 0.12f, 0.98f);
  c[ImGuiCol_Border] = shade(colour_violet, 0.45f);
  c[ImGuiCol_FrameBg] = shade(colour_deep, 0.45f);
  c[ImGuiCol_FrameBgHovered] = shade(colour_deep, 0.8f);
  c[ImGuiCol_FrameBgActive] = colour_deep;
  c[ImGuiCol_CheckMark] = colour_cyan;
  c[ImGuiCol_Button] = shade(colour_deep, 0.7f);
  c[ImGuiCol_ButtonHovered] = shade(colour_violet, 0.7f);
  c[ImGuiCol_ButtonActive] = colour_magenta;
  c[ImGuiCol_Header] = shade(colour_violet, 0.55f);
  c[ImGuiCol_HeaderHovered] = shade(colour_violet, 0.75f);
  c[ImGuiCol_HeaderActive] = colour_magenta;
  c[ImGuiCol_Separator] = shade(colour_violet, 0.5f);
  c[ImGuiCol_NavHighlight] = colour_cyan;
  c[ImGuiCol_ScrollbarGrab] = shade(colour_violet, 0.5f);
  ImGuiIO& io = ImGui::GetIO();
  // DejaVu is what the content's lettering is set in; without it ImGui's own font.
  if (access(font_regular, R_OK) == 0) io.Fonts->AddFontFromFileTTF(font_regular, 15.0f);
  if (access(font_bold, R_OK) == 0) s->heading_font = io.Fonts->AddFontFromFileTTF(font_bold, 22.0f);
}

// Called after each widget that Tab stops at: records the tab order and moves
// the keyboard focus there when Tab asked for it.
void tab_stop(SetupWindow* s) {
  ImGuiContext& g = *GImGui;
  if (g.LastItemData.InFlags & ImGuiItemFlags_Disabled) return;  // the rate, while the music is off
  ImGuiID id = ImGui::GetItemID();
  if (s->tab_count < TAB_CAPACITY) s->tab_ids[s->tab_count++] = id;
  if (id != s->tab_target) return;
  ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
  g.NavDisableHighlight = false;
  g.NavDisableMouseHover = true;
  s->tab_target = 0;
}

// Tab and Shift+Tab walk the widgets in order, round the end. (This ImGui
// version tabs through text fields only.)
void tab_move(SetupWindow* s, int backwards) {
  if (s->tab_count == 0) return;
  ImGuiID now = GImGui->NavId;
  int at = -1;
  for (int i = 0; i < s->tab_count; ++i)
    if (s->tab_ids[i] == now) at = i;
  if (at < 0)
    at = backwards ? 0 : s->tab_count - 1;
  at = (at + (backwards ? s->tab_count - 1 : 1)) % s->tab_count;
  s->tab_target = s->tab_ids[at];
}

void section(const char* name) {
  ImGui::Spacing();
  ImGui::TextColored(colour_cyan, "%s", name);
  ImGui::Separator();
}

// Where the fields start, from the left of the settings column.
const float column = 100;

void label(const char* text) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text);
  ImGui::SameLine(column);
}

void draw(SetupWindow* s) {
  ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("setup", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  s->tab_count = 0;
  const float emblem_size = 208;
  ImGui::BeginGroup();
  if (s->emblem)
    ImGui::Image((ImTextureID)(intptr_t)s->emblem, ImVec2(emblem_size, emblem_size));
  else
    ImGui::Dummy(ImVec2(emblem_size, emblem_size));
  ImGui::EndGroup();
  ImGui::SameLine(0, 20);
  ImGui::BeginGroup();
  if (s->heading_font) ImGui::PushFont(s->heading_font);
  ImGui::TextColored(colour_magenta, "VELMORA PARTY 2");
  if (s->heading_font) ImGui::PopFont();
  ImGui::TextColored(shade(colour_ice, 0.6f), "Invitation \xC2\xB7 ZEMA 2001");

  const float field = ImGui::GetContentRegionAvail().x - 100;
  section("Display");
  label("Size");
  ImGui::SetNextItemWidth(field);
  if (ImGui::BeginCombo("##size", s->sizes[s->size_pick].label)) {
    for (int i = 0; i < s->size_count; ++i) {
      bool picked = i == s->size_pick;
      if (ImGui::Selectable(s->sizes[i].label, picked)) s->size_pick = i;
      if (picked) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  tab_stop(s);
  label("Colours");
  ImGui::SetNextItemWidth(field);
  if (ImGui::BeginCombo("##bits", bits_labels[s->bits_pick])) {
    for (int i = 0; i < 3; ++i) {
      bool picked = i == s->bits_pick;
      if (ImGui::Selectable(bits_labels[i], picked)) s->bits_pick = i;
      if (picked) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  tab_stop(s);
  ImGui::Checkbox("Full screen", &s->fullscreen);
  tab_stop(s);
  ImGui::SameLine(0, 24);
  ImGui::Checkbox("Wait for the display (vsync)", &s->vsync);
  tab_stop(s);

  section("Sound");
  ImGui::Checkbox("Music", &s->sound);
  tab_stop(s);
  ImGui::SameLine(column);
  ImGui::BeginDisabled(!s->sound);
  ImGui::SetNextItemWidth(field);
  if (ImGui::BeginCombo("##rate", s->rates[s->rate_pick].label)) {
    for (int i = 0; i < s->rate_count; ++i) {
      bool picked = i == s->rate_pick;
      if (ImGui::Selectable(s->rates[i].label, picked)) s->rate_pick = i;
      if (picked) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
  tab_stop(s);
  ImGui::EndGroup();

  // What full screen will do with a size the display has no mode for.
  const SizeChoice* size = &s->sizes[s->size_pick];
  ImGui::SetCursorPosY(ImGui::GetWindowHeight() - 2 * ImGui::GetFrameHeightWithSpacing() - 14);
  if (s->fullscreen && !size->display_mode && !size->desktop)
    ImGui::TextColored(colour_magenta, "The display has no %d \xC3\x97 %d mode: full screen will offer a window.",
                       size->width, size->height);
  else
    ImGui::TextColored(shade(colour_ice, 0.45f), "Tab and arrows move, Space changes, Enter runs, Escape quits.");

  const float button_w = 110;
  ImGui::SetCursorPosY(ImGui::GetWindowHeight() - ImGui::GetFrameHeight() - 16);
  ImGui::SetCursorPosX(ImGui::GetWindowWidth() - 2 * button_w - 10 - 18);
  ImGui::PushStyleColor(ImGuiCol_Button, shade(colour_violet, 0.75f));
  ImGui::PushStyleColor(ImGuiCol_Border, colour_cyan);
  if (ImGui::Button("Run", ImVec2(button_w, 0))) s->result = SETUP_WINDOW_RUN;
  ImGui::PopStyleColor(2);
  s->run_id = ImGui::GetItemID();
  // Run is the default button, highlighted from the start once ImGui has
  // placed its own first focus.
  ImGui::SetItemDefaultFocus();
  if (s->frames == 1) s->tab_target = s->run_id;
  tab_stop(s);
  ImGui::SameLine(0, 10);
  if (ImGui::Button("Cancel", ImVec2(button_w, 0))) s->result = SETUP_WINDOW_CANCEL;
  s->cancel_id = ImGui::GetItemID();
  tab_stop(s);
  ImGui::End();
}

int popup_open(void) { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId); }

// Keys the window answers itself; 1 when the event is used up here.
int handle_key(SetupWindow* s, const SDL_KeyboardEvent* key) {
  SDL_Keycode sym = key->keysym.sym;
  int down = key->type == SDL_KEYDOWN;
  if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
    if (!down) {
      s->enter_held_in_popup = 0;
    } else if (popup_open()) {
      s->enter_held_in_popup = 1;
    } else if (!key->repeat) {
      s->result = GImGui->NavId == s->cancel_id && s->cancel_id ? SETUP_WINDOW_CANCEL : SETUP_WINDOW_RUN;
    }
    return 1;
  }
  if (sym == SDLK_ESCAPE && down && !popup_open()) {
    s->result = SETUP_WINDOW_CANCEL;
    return 1;
  }
  if (sym == SDLK_TAB) {
    if (down && !popup_open()) tab_move(s, (key->keysym.mod & KMOD_SHIFT) != 0);
    return 1;
  }
  return 0;
}

int open_window(SetupWindow* s, const DemoSettings* settings) {
  SDL_SetHint("SDL_VIDEO_X11_WMCLASS", settings->class_name);
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  s->window = SDL_CreateWindow(setup_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, setup_width,
                               setup_height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!s->window) return 0;
  s->context = SDL_GL_CreateContext(s->window);
  if (!s->context || SDL_GL_MakeCurrent(s->window, s->context) != 0) return 0;
  SDL_GL_SetSwapInterval(1);
  return 1;
}

void close_window(SetupWindow* s) {
  if (s->context) SDL_GL_DeleteContext(s->context);
  if (s->window) SDL_DestroyWindow(s->window);
  s->context = nullptr;
  s->window = nullptr;
}

// SDL's video on a real display. An X server may drop a connection that
// arrives just as another client leaves, and SDL then settles for its
// offscreen driver; a display named in the environment gets two more tries.
int init_video_on_display(void) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) SDL_Delay(100);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      if (shell_have_display()) return 1;
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) break;
  }
  return 0;
}

}  // namespace

int setup_window_show(DemoSettings* settings, SetupOptions* options) {
  if (!init_video_on_display()) return SETUP_WINDOW_UNAVAILABLE;
  static SetupWindow s;  // large tables; one showing at a time
  memset(&s, 0, sizeof s);
  s.result = -1;
  if (!open_window(&s, settings)) {
    fprintf(stderr, "velmora: the setup window could not open (%s); running with the settings given\n",
            SDL_GetError());
    close_window(&s);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return SETUP_WINDOW_UNAVAILABLE;
  }
  make_size_list(&s, settings);
  make_rate_list(&s, settings->sample_rate);
  s.bits_pick = settings->bits == 16 ? 2 : settings->bits == 24 ? 1 : 0;
  s.fullscreen = settings->fullscreen != 0;
  s.sound = settings->no_sound == 0;
  s.vsync = options->vsync != 0;

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing of ImGui's own is written to disk
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  apply_style(&s);
  ImGui_ImplSDL2_InitForOpenGL(s.window, s.context);
  ImGui_ImplOpenGL2_Init();
  // The emblem comes from wherever the demo will read its content; the
  // program looks again after the window, and reports anything missing then.
  FILE* quiet = tmpfile();
  data_path_apply(options->pak_given ? options->pak_name : nullptr, options->pak_password, quiet ? quiet : stderr);
  if (quiet) fclose(quiet);
  s.emblem = load_emblem();
  SDL_ShowWindow(s.window);
  SDL_RaiseWindow(s.window);

  int idle_frames = 0;
  // Keys typed before the window has drawn twice wait, so that they find the
  // widgets and the focus on Run in place.
  int frames_since_key = 0;
  while (s.result < 0) {
    // ImGui settles within a few frames; after that wait for something to happen.
    if (idle_frames >= 3) SDL_WaitEventTimeout(nullptr, 500);
    SDL_Event event;
    int any = 0;
    // Each key change gets two frames to take effect before the next one is
    // read (a list opened by one key is open for the next), and a press and
    // its release arriving together are both seen.
    while (s.result < 0 && frames_since_key >= 2 && SDL_PollEvent(&event)) {
      any = 1;
      if (event.type == SDL_QUIT ||
          (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        s.result = SETUP_WINDOW_CANCEL;
        break;
      }
      int is_key = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
      if (!(is_key && handle_key(&s, &event.key))) ImGui_ImplSDL2_ProcessEvent(&event);
      if (is_key) {
        frames_since_key = 0;
        break;
      }
    }
    if (s.result >= 0) break;
    idle_frames = any || frames_since_key < 2 ? 0 : idle_frames + 1;
    ++frames_since_key;
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    if (s.enter_held_in_popup) io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
    ImGui::NewFrame();
    draw(&s);
    ImGui::Render();
    glViewport(0, 0, (int)io.DisplaySize.x, (int)io.DisplaySize.y);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(s.window);
    ++s.frames;
  }

  if (s.result == SETUP_WINDOW_RUN) {
    const SizeChoice* size = &s.sizes[s.size_pick];
    settings->width = (uint32_t)size->width;
    settings->height = (uint32_t)size->height;
    settings->bits = bits_values[s.bits_pick];
    settings->fullscreen = s.fullscreen ? 1 : 0;
    settings->no_sound = s.sound ? 0 : 1;
    settings->sample_rate = s.rates[s.rate_pick].rate;
    options->vsync = s.vsync ? 1 : 0;
  }
  if (s.emblem) glDeleteTextures(1, &s.emblem);
  ImGui_ImplOpenGL2_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  close_window(&s);
  if (s.result == SETUP_WINDOW_RUN) {
    // The video subsystem stays up for the demo's window: an X server may
    // drop a connection opened right after the last one closed. The demo
    // starts with no event of this window in the queue.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  } else {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  return s.result;
}

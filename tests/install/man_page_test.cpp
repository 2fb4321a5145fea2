// The man pages against the programs' own --help: every option and command
// the programs print is documented, and the pages document nothing else.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/command_output.h"
#include "support/file_text.h"
#include "support/testdata.h"

namespace {

// Options the man page documents ahead of the program (work landing on
// another branch). Empty this list once they are in --help.
const std::set<std::string> pending_options = {};

// The page as text: roff's font changes and quotes dropped, "\-" a hyphen,
// "\e" a backslash.
std::string roff_text(std::string s) {
  s = std::regex_replace(s, std::regex(R"(\\f[BIRP])"), "");
  s = std::regex_replace(s, std::regex(R"(\\-)"), "-");
  s = std::regex_replace(s, std::regex(R"(\\e)"), "\\");
  s = std::regex_replace(s, std::regex(R"(\\\(lq|\\\(rq)"), "\"");
  s = std::regex_replace(s, std::regex("\""), " ");
  return s;
}

// The page's SYNOPSIS, COMMANDS and OPTIONS sections, where options are
// defined (prose elsewhere may name other programs' options).
std::string defining_sections(const std::string& page) {
  std::string out;
  bool keep = false;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH ", 0) == 0) {
      keep = line == ".SH SYNOPSIS" || line == ".SH COMMANDS" || line == ".SH OPTIONS";
      continue;
    }
    if (keep) out += line + "\n";
  }
  return out;
}

// Every word that starts with one or two hyphens and a letter, where the
// hyphen does not continue a word ("velmora-tool" holds none).
std::set<std::string> options_in(const std::string& text) {
  std::set<std::string> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '-') continue;
    if (i > 0 && (isalnum((unsigned char)text[i - 1]) || text[i - 1] == '-' || text[i - 1] == '_')) continue;
    size_t j = i + 1;
    if (j < text.size() && text[j] == '-') j++;
    if (j >= text.size() || !isalpha((unsigned char)text[j])) continue;
    size_t k = j;
    while (k < text.size() && (isalnum((unsigned char)text[k]) || text[k] == '-')) k++;
    out.insert(text.substr(i, k - i));
    i = k;
  }
  return out;
}

// "velmora-tool pak create" and the like.
std::set<std::string> commands_in(const std::string& text) {
  std::set<std::string> out;
  std::regex re(R"(velmora-tool +([a-z]+) +([a-z]+))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    out.insert((*it)[1].str() + " " + (*it)[2].str());
  return out;
}

std::string joined(const std::set<std::string>& s) {
  std::string out;
  for (const std::string& x : s) out += x + " ";
  return out;
}

// The page may hold a pending option the program lacks; nothing else may differ.
void expect_same_options(const std::set<std::string>& page, const std::set<std::string>& help) {
  std::set<std::string> missing, extra;
  for (const std::string& o : help)
    if (!page.count(o)) missing.insert(o);
  for (const std::string& o : page)
    if (!help.count(o) && !pending_options.count(o)) extra.insert(o);
  EXPECT_TRUE(missing.empty()) << "in --help but not in the man page: " << joined(missing);
  EXPECT_TRUE(extra.empty()) << "in the man page but not in --help: " << joined(extra);
  for (const std::string& o : pending_options)
    if (help.count(o)) printf("note: %s is in --help now; take it off the pending list\n", o.c_str());
}

TEST(ManPages, DemoOptionsMatchHelp) {
  std::string page = file_text(std::string(VELMORA_SOURCE_DIR) + "/dist/velmora.6");
  ASSERT_FALSE(page.empty());
  std::string help = command_output("'" + build_path("velmora") + "' --help 2>&1");
  ASSERT_NE(help.find("--version"), std::string::npos) << help;
  std::set<std::string> help_options = options_in(help);
  EXPECT_GE(help_options.size(), 15u) << joined(help_options);
  expect_same_options(options_in(roff_text(defining_sections(page))), help_options);
}

TEST(ManPages, ToolOptionsAndCommandsMatchHelp) {
  std::string page = roff_text(defining_sections(file_text(std::string(VELMORA_SOURCE_DIR) + "/dist/velmora-tool.1")));
  ASSERT_FALSE(page.empty());
  const std::string tool = "'" + build_path("velmora-tool") + "'";
  std::string help = command_output(tool + " --help 2>&1");
  for (const char* command : {"pak", "scene", "picture"}) help += command_output(tool + " " + command + " --help 2>&1");
  ASSERT_NE(help.find("velmora-tool pak create"), std::string::npos) << help;
  expect_same_options(options_in(page), options_in(help));
  EXPECT_EQ(joined(commands_in(page)), joined(commands_in(help)));
}

TEST(ManPages, OptionWordsAreFoundWhereTheyAre) {
  EXPECT_EQ(joined(options_in("velmora-tool [-m0..-m5] --pak-password PW a-b -C DIR 3-plane \"--x\"")),
            "--pak-password --x -C -m0 -m5 ");
  EXPECT_EQ(joined(options_in(roff_text(".BI \\-\\-rate \" HZ\"\n\\fB\\-\\-json\\fR"))), "--json --rate ");
}

}  // namespace

// Kochanek-Bartels tangents and squad control quaternions, and their
// evaluation.
#include "math/spline.h"

#include <cmath>

// A full turn as the rotation rules compare it (not the full-precision 2 pi).
static const double kFullTurn = 6.28318529718;
static const double kTurnsPerRadian = 0.15915494309188485;
static const double kPi = 3.14159265359;

float ease(float t, float a, float b) {
  // Frames before a segment's first key reach here with t < 0 (the morph
  // track before its first key); the curve is defined on the segment only,
  // and the piece for t < a would divide by a zero ease-from.
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  float s = a + b;
  if (s == 0.0f) return t;
  if (s > 1.0f) {
    a = a / s;
    b = b / s;
  }
  float k = 1.0f / (2.0f - a - b);
  if (t < a) return (k / a) * t * t;
  if (t <= 1.0f - b) return k * (2.0f * t - a);
  float r = 1.0f - t;
  return 1.0f - (k / b) * r * r;
}

// The four coefficients of a key from its tension, continuity and bias and
// the two interval factors.
struct Tcb {
  float ksm, ksp, kdm, kdp;
};

static Tcb tcb_coefficients(const Key* k, float fp, float fn) {
  float tm = (1.0f - k->tension) * 0.5f;
  float cm = 1.0f - k->continuity;
  float cp = 2.0f - cm;
  float bm = 1.0f - k->bias;
  float bp = 2.0f - bm;
  Tcb c;
  c.ksm = tm * cm * bp * fp;
  c.ksp = tm * cp * bm * fp;
  c.kdm = tm * cp * bp * fn;
  c.kdp = tm * cm * bm * fn;
  return c;
}

// Interval factors of a key from the spans before and after it (in frames),
// with the continuity adjustment. Keys sharing a frame make a zero span;
// they get the factors of even spacing instead of a division by zero.
static void interval_factors(float before, float after, float continuity, float* fp, float* fn) {
  float dt = (before + after) * 0.5f;
  if (dt == 0.0f) {
    *fp = 1.0f;
    *fn = 1.0f;
  } else {
    *fp = before / dt;
    *fn = after / dt;
  }
  float cc = std::fabs(continuity);
  *fp = *fp + cc - cc * *fp;
  *fn = *fn + cc - cc * *fn;
}

// Inner rule and its two looped forms: `before` and `after` are the frame
// spans from p to k and from k to n.
static void tangents_between(const Key* p, Key* k, const Key* n, float before, float after) {
  float fp, fn;
  interval_factors(before, after, k->continuity, &fp, &fn);
  Tcb c = tcb_coefficients(k, fp, fn);
  for (int i = 0; i < 4; i++) {
    float dm = k->value[i] - p->value[i];
    float dp = n->value[i] - k->value[i];
    k->tangent_in[i] = dm * c.ksm + dp * c.ksp;
    k->tangent_out[i] = dm * c.kdm + dp * c.kdp;
  }
}

// End tangent from the end key e, its neighbour q1 and the key q2 beyond:
// shared by the first-key and the last-key rule.
static float end_tangent(float de1, float de2, float span1, float span2, float tension) {
  float c = span2 == 0.0f ? 0.0f : 0.25f - span1 / (2.0f * span2);
  return ((de1 - de2 * 0.5f) * 1.5f + de2 * c + de2 * 0.5f) * (1.0f - tension);
}

int track_setup(Track* track) {
  if (!track || !track->first_key) return SPLINE_ERR_NULL;
  Key* k0 = track->first_key;
  Key* k1 = k0->next;
  if (!k1) return SPLINE_ERR_KEYS;
  if (!k1->next) {
    for (int i = 0; i < 4; i++) {
      float d = k1->value[i] - k0->value[i];
      k0->tangent_in[i] = 0;
      k0->tangent_out[i] = d * (1.0f - k0->tension);
      k1->tangent_out[i] = 0;
      k1->tangent_in[i] = d * (1.0f - k1->tension);
    }
    return SPLINE_OK;
  }
  Key* tail = k1;
  for (Key* k = k1; k->next; k = k->next) {
    tangents_between(k->prev, k, k->next, k->frame - k->prev->frame, k->next->frame - k->frame);
    tail = k->next;
  }
  if (track->mode != TRACK_LOOP) {
    Key* k2 = k1->next;
    for (int i = 0; i < 4; i++)
      k0->tangent_out[i] = end_tangent(k1->value[i] - k0->value[i], k2->value[i] - k0->value[i],
                                       k1->frame - k0->frame, k2->frame - k0->frame, k0->tension);
    Key* q1 = tail->prev;
    Key* q2 = q1->prev;
    for (int i = 0; i < 4; i++)
      tail->tangent_in[i] =
          end_tangent(tail->value[i] - q1->value[i], tail->value[i] - q2->value[i],
                      tail->frame - q1->frame, tail->frame - q2->frame, tail->tension);
  } else {
    float period = track->last_frame;
    Key* last = track->cursor && track->cursor->prev ? track->cursor : tail;
    Key* before_last = last->prev;
    tangents_between(before_last, k0, k1, k0->frame - before_last->frame + period,
                     k1->frame - k0->frame);
    tangents_between(before_last, last, k1, last->frame - before_last->frame,
                     k1->frame - last->frame + period);
  }
  return SPLINE_OK;
}

// Log step toward a neighbour for the rotation rule: over a full turn apart
// the neighbour's axis (pi/2 * axis of the later key), otherwise the
// logarithm of the rotation between the two orientations, from the earlier
// to the later. A neighbour in the opposite hemisphere is negated first:
// the negated quaternion is the same orientation on the short arc (its
// conjugate would be the inverse rotation and pull the curve off the axis).
static void rotation_log_step(const Key* k, const Key* neighbour, int incoming, quat* out) {
  const Key* later = incoming ? k : neighbour;
  const Key* earlier = incoming ? neighbour : k;
  if (std::fabs((double)later->value[0] - (double)earlier->value[0]) > kFullTurn) {
    quat axis;
    quat_set(0, later->value[1], later->value[2], later->value[3], &axis);
    quat_log(&axis, out);
    return;
  }
  quat q = neighbour->rotation;
  if (quat_dot(&q, &k->rotation) < 0.0f) quat_scale(&q, -1.0f, &q);
  if (incoming)
    quat_log_diff(&q, &k->rotation, out);
  else
    quat_log_diff(&k->rotation, &q, out);
}

static void rotation_key_rule(const Key* p, Key* k, const Key* n) {
  quat gp = {0, 0, 0, 0}, gn = {0, 0, 0, 0};
  if (p) rotation_log_step(k, p, 1, &gp);
  if (n) rotation_log_step(k, n, 0, &gn);
  if (!p) gp = gn;
  if (!n) gn = gp;
  float fp = 1.0f, fn = 1.0f;
  if (p && n) interval_factors(k->frame - p->frame, n->frame - k->frame, k->continuity, &fp, &fn);
  Tcb c = tcb_coefficients(k, fp, fn);
  // The squad curve leaves a key along gn + 2 log(rotation^-1 rot_b) and
  // arrives along gp - 2 log(rotation^-1 rot_a). Setting those equal to the
  // outgoing (kdm, kdp) and incoming (ksm, ksp) tangents of the position
  // splines puts tension, continuity and bias on the same side of the key
  // for rotations as for positions.
  quat g_in, g_out;
  g_in.w = 0.5f * ((1.0f - c.ksm) * gp.w - c.ksp * gn.w);
  g_in.x = 0.5f * ((1.0f - c.ksm) * gp.x - c.ksp * gn.x);
  g_in.y = 0.5f * ((1.0f - c.ksm) * gp.y - c.ksp * gn.y);
  g_in.z = 0.5f * ((1.0f - c.ksm) * gp.z - c.ksp * gn.z);
  g_out.w = 0.5f * ((c.kdp - 1.0f) * gn.w + c.kdm * gp.w);
  g_out.x = 0.5f * ((c.kdp - 1.0f) * gn.x + c.kdm * gp.x);
  g_out.y = 0.5f * ((c.kdp - 1.0f) * gn.y + c.kdm * gp.y);
  g_out.z = 0.5f * ((c.kdp - 1.0f) * gn.z + c.kdm * gp.z);
  quat_exp(&g_in, &g_in);
  quat_exp(&g_out, &g_out);
  quat_mul(&k->rotation, &g_in, &k->rot_a);
  quat_mul(&k->rotation, &g_out, &k->rot_b);
}

int track_setup_rotation(Track* track) {
  if (!track || !track->first_key) return SPLINE_ERR_NULL;
  Key* k0 = track->first_key;
  if (!k0->next) return SPLINE_ERR_KEYS;
  Key* tail = k0->next;
  for (Key* k = k0->next; k->next; k = k->next) {
    rotation_key_rule(k->prev, k, k->next);
    tail = k->next;
  }
  rotation_key_rule(nullptr, k0, k0->next);
  Key* last = track->cursor && track->cursor->prev ? track->cursor : tail;
  rotation_key_rule(last->prev, last, nullptr);
  return SPLINE_OK;
}

// Finds the segment holding frame f and its eased fraction. Returns the key
// that starts the segment; *next is null (and *u unused) when the key's own
// value is the answer.
static Key* key_lookup(Track* track, float f, Key** next, float* u) {
  Key* k = track->cursor && f >= track->cursor->frame ? track->cursor : track->first_key;
  while (k->next && f > k->next->frame) k = k->next;
  track->cursor = k;
  *next = nullptr;
  if (!k->next || f < k->frame) return k;
  Key* n = k->next;
  float span = n->frame - k->frame;
  // Two keys on one frame: the segment has no length and yields its end.
  float t = span == 0.0f ? 1.0f : (f - k->frame) / span;
  *u = ease(t, k->ease_from, n->ease_to);
  *next = n;
  return k;
}

static int eval_components(Track* track, float frame, float* out, int count) {
  if (frame < 0.0f) return SPLINE_ERR_RANGE;
  if (!track || !track->first_key) return SPLINE_ERR_NULL;
  Key* n;
  float u = 0;
  Key* k = key_lookup(track, frame, &n, &u);
  if (!n) {
    for (int i = 0; i < count; i++) out[i] = k->value[i];
    return SPLINE_OK;
  }
  float u2 = u * u, u3 = u2 * u;
  float h1 = 2 * u3 - 3 * u2 + 1;
  float h2 = 3 * u2 - 2 * u3;
  float h3 = u3 - 2 * u2 + u;
  float h4 = u3 - u2;
  for (int i = 0; i < count; i++)
    out[i] = h1 * k->value[i] + h2 * n->value[i] + h3 * k->tangent_out[i] + h4 * n->tangent_in[i];
  return SPLINE_OK;
}

int track_eval_float(Track* track, float frame, float* out) {
  return eval_components(track, frame, out, 1);
}

int track_eval_vector(Track* track, float frame, vec3* out) {
  float v[3] = {out->x, out->y, out->z};
  int r = eval_components(track, frame, v, 3);
  if (r == SPLINE_OK) vec_set(v[0], v[1], v[2], out);
  return r;
}

// Rotation by `turns` whole turns times u about the axis of rotation key n
// (identity for a zero axis). Only the angle modulo two turns changes a
// quaternion, so it is reduced first: a huge count keeps its precision.
static void axis_spin(const Key* n, double turns, float u, quat* out) {
  double x = n->value[1], y = n->value[2], z = n->value[3];
  double length = std::sqrt(x * x + y * y + z * z);
  double half = std::fmod(turns * (double)u, 2.0) * kPi;
  if (!(length > 0.0) || !std::isfinite(half)) {
    quat_identity(out);
    return;
  }
  double s = std::sin(half) / length;
  quat_set((float)std::cos(half), (float)(s * x), (float)(s * y), (float)(s * z), out);
}

int track_eval_rotation(Track* track, float frame, quat* out) {
  if (frame < 0.0f) return SPLINE_ERR_RANGE;
  if (!track || !track->first_key) return SPLINE_ERR_NULL;
  Key* n;
  float u = 0;
  Key* k = key_lookup(track, frame, &n, &u);
  if (!n) {
    *out = k->rotation;
    return SPLINE_OK;
  }
  // Whole turns between the keys, rounded toward zero (a double, so that no
  // huge angle overflows an integer). Each whole turn negates the end
  // quaternion, so a blend toward it as stored would take the arc of the
  // wrong hemisphere: 7 rad would run backwards. The blend therefore runs
  // only over the remainder of the angle, toward the ends with the turns'
  // sign taken back out, and the turns come back as a spin about the key's
  // axis. Both blends share that spin, and turning both ends of a blend
  // alike turns the blend alike, so it is applied once to the result.
  double turns = std::trunc(((double)n->value[0] - (double)k->value[0]) * kTurnsPerRadian);
  quat to = n->rotation, to_control = n->rot_a;
  if (std::fmod(turns, 2.0) != 0.0) {
    quat_scale(&to, -1.0f, &to);
    quat_scale(&to_control, -1.0f, &to_control);
  }
  quat q1, q2;
  quat_slerp_spin(&k->rotation, &to, 0.0f, u, &q1);
  quat_slerp_spin(&k->rot_b, &to_control, 0.0f, u, &q2);
  quat_slerp_spin(&q1, &q2, 0.0f, 2.0f * u * (1.0f - u), out);
  if (turns != 0.0) {
    quat spin;
    axis_spin(n, turns, u, &spin);
    quat_mul(&spin, out, out);
  }
  return SPLINE_OK;
}

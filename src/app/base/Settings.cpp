#include "app/base/Settings.h"

#include <cmath>

namespace quor {

namespace {

namespace rule = settings_rule;

template <typename T>
void enforce(T&, rule::None, const T&) {}

void enforce(int& v, rule::Clamp<int> r, int) {
  if (v < r.lo) v = r.lo;
  else if (v > r.hi) v = r.hi;
}

// NaN is outside every range but slips through comparisons; it takes the
// default, which lies inside the range.
void enforce(float& v, rule::Clamp<float> r, float def) {
  if (std::isnan(v)) v = def;
  else if (v < r.lo) v = r.lo;
  else if (v > r.hi) v = r.hi;
}

void enforce(Color3& c, rule::EachClamp r, const Color3& def) {
  enforce(c.r, rule::Clamp<float>{r.lo, r.hi}, def.r);
  enforce(c.g, rule::Clamp<float>{r.lo, r.hi}, def.g);
  enforce(c.b, rule::Clamp<float>{r.lo, r.hi}, def.b);
}

void enforce(EqGains& gains, rule::FiniteClamp r, const EqGains&) {
  for (float& g : gains) {
    if (!std::isfinite(g)) g = 0.0f;
    else if (g < r.lo) g = r.lo;
    else if (g > r.hi) g = r.hi;
  }
}

void enforce(int& v, rule::KeepBits r, int) { v &= r.mask; }

void enforce(int& v, rule::SnapFps, int) { v = v < 45 ? 30 : 60; }

void enforce(std::string& s, rule::MaxBytes r, const std::string&) {
  if (s.size() > r.bytes) s.clear();
}

void enforce(std::string& s, rule::HttpUrl, const std::string&) {
  std::string_view v = s;
  if (!v.starts_with("http://") && !v.starts_with("https://")) s.clear();
}

// Done before the field pass, see sanitize.
void enforce(bool&, rule::TitleMigration, bool) {}

void enforce(int& v, rule::NotNegative, int) {
  if (v < 0) v = 0;
}

void enforce(double& v, rule::NotNegative, double) {
  if (!(v >= 0.0)) v = 0.0;  // also NaN
}

}  // namespace

void Settings::sanitize() {
  // show_titles=false in a settings file switches the title card off: that
  // "off" is kept as title_seconds = 0, the interface's one switch for it,
  // and show_titles stays true. This must run before title_seconds is clamped.
  if (!show_titles) {
    title_seconds = 0;
    show_titles = true;
  }
#define QUOR_SETTINGS_ENFORCE(line, type, key, def, rule_) enforce(key, rule::rule_, type(def));
  QUOR_SETTINGS_FIELDS(QUOR_SETTINGS_ENFORCE)
#undef QUOR_SETTINGS_ENFORCE
}

}  // namespace quor

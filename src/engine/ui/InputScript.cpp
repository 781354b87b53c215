/*
 * Reads a text script of input actions and plays it into the event system frame by frame. Parse
 * turns the lines into one flat list, in which each wait closes a segment and a drag becomes a
 * press, its moves and a release. SetScript resets the player and starts watching the log for the
 * awaited texts. Each Update then arms the actions that have fallen due and plays them strictly in
 * file order, stopping at the first that isn't ready. Frames and times in a segment count from the
 * moment the wait before it was passed.
 */
#include "InputScript.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>

#include "EventSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace Engine {
namespace {

// The keys the event system and the input fields act on, and the phone's back and menu
// keys, which the host takes.
constexpr std::string_view kKeyNames = "Up Down Left Right Return Enter Escape Backspace Delete Home End Back Menu";

bool IsKeyName(std::string_view name) {
  for (size_t at = 0; at < kKeyNames.size();) {
    // The last name has no space after it, so find returns npos and the minimum turns that into
    // the end of the list.
    const size_t end = std::min(kKeyNames.find(' ', at), kKeyNames.size());
    if (kKeyNames.substr(at, end - at) == name) return true;
    at = end + 1;
  }
  return false;
}

// Reads one line from the front, and each call shortens `rest`. It only views the script text, so
// that text must outlive it.
struct Cursor {
  std::string_view rest;
  void SkipSpace() {
    // Carriage returns count as blanks, so files with CRLF line ends parse the same way.
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\r'))
      rest.remove_prefix(1);
  }
  std::string_view Word() {
    SkipSpace();
    size_t n = 0;
    while (n < rest.size() && rest[n] != ' ' && rest[n] != '\t' && rest[n] != '\r') ++n;
    std::string_view w = rest.substr(0, n);
    rest.remove_prefix(n);
    return w;
  }
  bool AtEnd() {
    SkipSpace();
    // A comment is recognised only where a word would begin: in "tap 1 2#x" the last word is
    // "2#x", which then fails as a number.
    return rest.empty() || rest.front() == '#';
  }
};

bool ToFloat(std::string_view w, float& out) {
  if (w.empty()) return false;
  double d = 0;
  auto r = std::from_chars(w.data(), w.data() + w.size(), d);
  // The whole word must be a number, so "12px" is refused, as are infinities, NaN and magnitudes
  // above 1e7.
  if (r.ec != std::errc() || r.ptr != w.data() + w.size() || !std::isfinite(d) || std::fabs(d) > 1e7) return false;
  out = static_cast<float>(d);
  return true;
}

bool ToInt(std::string_view w, int64_t& out, int64_t min, int64_t max) {
  if (w.empty()) return false;
  auto r = std::from_chars(w.data(), w.data() + w.size(), out);
  // `out` may already hold the parsed number when the range check fails, so callers must go by the
  // result alone.
  return r.ec == std::errc() && r.ptr == w.data() + w.size() && out >= min && out <= max;
}

// Reads either a quoted string, leaving the cursor after its closing quote, or the bare rest of
// the line. The bare form takes everything, a '#' included, and handles no escapes. False means a
// missing closing quote or an unknown escape.
bool ReadText(Cursor& c, std::string& out) {
  c.SkipSpace();
  std::string_view r = c.rest;
  if (r.empty() || r.front() != '"') {
    // The rest of the line, trailing blanks dropped.
    while (!r.empty() && (r.back() == ' ' || r.back() == '\t' || r.back() == '\r')) r.remove_suffix(1);
    out.assign(r);
    c.rest = {};
    return true;
  }
  out.clear();
  for (size_t i = 1; i < r.size(); ++i) {
    const char ch = r[i];
    if (ch == '"') {
      c.rest = r.substr(i + 1);
      return true;
    }
    if (ch == '\\') {
      if (++i >= r.size()) return false;
      switch (r[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        default: return false;
      }
    } else {
      out += ch;
    }
  }
  return false;  // no closing quote
}

}  // namespace

// Stops at the first bad line and returns nothing; the message, with its line number, is written
// only if the caller passed a place for it.
std::optional<InputScript> InputScript::Parse(std::string_view text, std::string* error) {
  InputScript script;
  int32_t lineNo = 0;
  int32_t segment = 0;
  auto fail = [&](const std::string& why) -> std::optional<InputScript> {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return std::nullopt;
  };
  while (!text.empty()) {
    ++lineNo;
    const size_t nl = text.find('\n');
    Cursor c{text.substr(0, nl)};
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (c.AtEnd()) continue;
    InputAction a;
    a.line = lineNo;
    // The number of waits above this line. A wait carries the number of the segment it ends, so
    // the wait with segment k is also the k-th one, counting from 0.
    a.segment = segment;
    std::string_view when = c.Word();
    if (when == "wait") {
      a.kind = InputAction::Kind::Wait;
      if (c.AtEnd()) return fail("usage: wait TEXT");
      // Unquoted, a comment or a typo would silently become part of the awaited text.
      if (c.rest.front() != '"')
        return fail("wait: the text goes in double quotes: wait \"" + std::string(c.rest) + "\"");
      if (!ReadText(c, a.text) || a.text.empty()) return fail("usage: wait TEXT");
      if (!c.AtEnd()) return fail("unexpected '" + std::string(c.Word()) + "'");
      script.actions.push_back(a);
      ++segment;
      continue;
    }
    // A trailing 's' makes the WHEN a time in seconds, as in "1.5s"; without it the word must be a
    // whole frame number, as in "90".
    if (!when.empty() && when.back() == 's') {
      float t = 0;
      if (!ToFloat(when.substr(0, when.size() - 1), t) || t < 0) return fail("bad time '" + std::string(when) + "'");
      a.atTime = true;
      a.time = t;
    } else if (!ToInt(when, a.frame, 0, std::numeric_limits<int32_t>::max())) {
      return fail("bad frame '" + std::string(when) + "'");
    }
    const std::string action(c.Word());
    auto floats = [&](std::initializer_list<float*> out) {
      for (float* f : out) {
        if (!ToFloat(c.Word(), *f)) return false;
      }
      return true;
    };
    // A missing id is fine and leaves the default in place; one that is given must be from 0 to
    // 255.
    auto optionalId = [&](int32_t& id) {
      if (c.AtEnd()) return true;
      int64_t v = 0;
      if (!ToInt(c.Word(), v, 0, 255)) return false;
      id = static_cast<int32_t>(v);
      return true;
    };
    if (action == "tap" || action == "down" || action == "move" || action == "up") {
      a.kind = action == "tap"    ? InputAction::Kind::Tap
               : action == "down" ? InputAction::Kind::Down
               : action == "move" ? InputAction::Kind::Move
                                  : InputAction::Kind::Up;
      if (!floats({&a.position.x, &a.position.y}) || !optionalId(a.pointerId))
        return fail("usage: " + action + " X Y [ID]");
      script.actions.push_back(a);
    } else if (action == "drag") {
      Vector2 to;
      int64_t frames = 0;
      if (!floats({&a.position.x, &a.position.y, &to.x, &to.y}) || c.AtEnd())
        return fail("usage: drag X1 Y1 X2 Y2 FRAMES [ID]");
      if (!ToInt(c.Word(), frames, 1, 10000)) return fail("bad drag frame count");
      if (!optionalId(a.pointerId)) return fail("bad pointer id");
      const Vector2 from = a.position;
      a.kind = InputAction::Kind::Down;
      script.actions.push_back(a);
      // All parts share the line's WHEN and differ in delayFrames. Dragging x from 0 to 100 over 4
      // frames gives the press, moves to 25, 50, 75 and 100 with delays 1 to 4, and the release at
      // 100 with delay 5.
      for (int64_t i = 1; i <= frames; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(frames);
        a.kind = InputAction::Kind::Move;
        a.delayFrames = static_cast<int32_t>(i);
        a.position = {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
        script.actions.push_back(a);
      }
      a.kind = InputAction::Kind::Up;
      a.delayFrames = static_cast<int32_t>(frames + 1);
      a.position = to;
      script.actions.push_back(a);
    } else if (action == "scroll") {
      a.kind = InputAction::Kind::Scroll;
      if (!floats({&a.position.x, &a.position.y, &a.delta.x, &a.delta.y})) return fail("usage: scroll X Y DX DY");
      script.actions.push_back(a);
    } else if (action == "key") {
      a.kind = InputAction::Kind::Key;
      a.text = std::string(c.Word());
      if (a.text.empty()) return fail("usage: key NAME");
      if (!IsKeyName(a.text)) return fail("unknown key '" + a.text + "' (" + std::string(kKeyNames) + ")");
      script.actions.push_back(a);
    } else if (action == "app") {
      a.kind = InputAction::Kind::App;
      a.text = std::string(c.Word());
      float away = 0;
      if (a.text == "foreground" && !c.AtEnd()) {
        // Milliseconds of it must fit the foreground report's 32-bit argument.
        if (!ToFloat(c.Word(), away) || away < 0 || away > 2073600)
          return fail("app foreground: bad SECONDS (a number from 0 to 2073600)");
        a.seconds = away;
      } else if (a.text != "background" && a.text != "foreground" && a.text != "terminate" &&
                 a.text != "memory-warning" && a.text != "network-change") {
        return fail("usage: app background|foreground [SECONDS]|terminate|memory-warning|network-change");
      }
      script.actions.push_back(a);
    } else if (action == "capture") {
      a.kind = InputAction::Kind::Capture;
      c.SkipSpace();
      if (!c.rest.empty() && c.rest.front() == '"') {
        if (!ReadText(c, a.text)) return fail("bad quoted text");
      } else {
        a.text = std::string(c.Word());
      }
      // The length test also refuses a bare ".png", which has no file name.
      if (a.text.size() <= 4 || a.text.substr(a.text.size() - 4) != ".png") return fail("usage: capture PATH.png");
      script.actions.push_back(a);
    } else if (action == "text") {
      a.kind = InputAction::Kind::Text;
      if (!ReadText(c, a.text)) return fail("bad quoted text");
      script.actions.push_back(a);
      continue;
    } else {
      return fail("unknown action '" + action + "'");
    }
    if (!c.AtEnd()) return fail("unexpected '" + std::string(c.Word()) + "'");
  }
  return script;
}

// Shared by the player and the log callback, which holds its own reference, so the data stays
// alive even if the player lets go of it while a message is being handled. `texts` is complete
// before the subscription starts and isn't changed afterwards; `seen` is read and written under
// the mutex.
struct InputScriptPlayer::Waits {
  std::mutex mutex;
  std::vector<std::string> texts;  // of every wait, in order
  std::vector<bool> seen;
};

InputScriptPlayer::~InputScriptPlayer() { Unsubscribe(); }

void InputScriptPlayer::Unsubscribe() {
  // Zero stands for no subscription, which makes a repeated call harmless.
  if (subscription_) Log::Unsubscribe(subscription_);
  subscription_ = 0;
}

void InputScriptPlayer::SetScript(InputScript script) {
  // The old callback goes first, so that it stops before the state for the new script is built.
  Unsubscribe();
  script_ = std::move(script);
  // -1 marks an action whose WHEN hasn't come yet; Arm replaces it with the frame to play on.
  armed_.assign(script_.actions.size(), -1);
  byFrame_ = {};
  byTime_ = {};
  eligible_ = 0;
  next_ = 0;
  played_ = 0;
  // Entry k holds the frame and time at which segment k began. Segment 0 counts from frame 0 and
  // time 0, not from this call, and each passed wait adds an entry.
  bases_ = {{0, 0.0}};
  waits_ = std::make_shared<Waits>();
  for (const auto& a : script_.actions) {
    if (a.kind == InputAction::Kind::Wait) waits_->texts.push_back(a.text);
  }
  waits_->seen.assign(waits_->texts.size(), false);
  if (waits_->texts.empty()) return;
  // From now on: a line logged before the wait is reached still counts.
  subscription_ = Log::Subscribe([waits = waits_](const LogMessage& m) {
    std::lock_guard<std::mutex> lock(waits->mutex);
    for (size_t i = 0; i < waits->texts.size(); ++i) {
      // One message marks every wait whose text it contains, including those further down the
      // script.
      if (!waits->seen[i] && m.text.find(waits->texts[i]) != std::string::npos) waits->seen[i] = true;
    }
  });
}

void InputScriptPlayer::Update() {
  const int64_t frame = Time::frameCount();
  const double now = Time::time();
  EventSystem* system = nullptr;
  // In file order: an action waits for the ones before it.
  while (next_ < script_.actions.size()) {
    const size_t passed = bases_.size() - 1;  // waits passed so far
    // Repeated for each action, because passing a wait opens the next segment, and its actions for
    // frame 0 can then play in this same frame.
    Arm(passed, frame, now);
    const InputAction& a = script_.actions[next_];
    if (a.kind == InputAction::Kind::Wait) {
      bool seen = false;
      {
        std::lock_guard<std::mutex> lock(waits_->mutex);
        // With `passed` waits behind it, the wait now reached has that same index in `seen`.
        seen = waits_->seen[passed];
      }
      if (!seen) break;
      bases_.emplace_back(frame, now);
      ++next_;
      ++played_;
      continue;
    }
    // An action that is already due still stays behind an earlier one that isn't: with "20 tap"
    // above "10 tap", both play on frame 20.
    if (armed_[next_] < 0 || armed_[next_] > frame) break;
    ++next_;
    // Fetched on first need and kept for the rest of this update, so frames with nothing to play
    // don't ask for an event system.
    if (!system) system = EventSystem::Ensure();
    if (!system) return;
    Play(*system, a);
    ++played_;
  }
  if (live_.empty()) return;
  // A handler may enqueue more; those wait for the next frame.
  std::vector<InputAction> live;
  // Swapped out before playing, so the loop walks a list that no handler can grow. These actions
  // run after the script's own for this frame, without regard to any WHEN or delay.
  live.swap(live_);
  if (!system) system = EventSystem::Ensure();
  if (!system) return;
  for (const InputAction& a : live) Play(*system, a);
}

// Each action of a passed segment waits in a queue by when its WHEN falls, so a frame
// looks only at the actions due then (a long script costs no scan of it every frame).
void InputScriptPlayer::Arm(size_t passed, int64_t frame, double now) {
  // Segment numbers never fall along the list, so the scan can stop at the first action of a later
  // segment and resume there next time.
  for (; eligible_ < script_.actions.size() && static_cast<size_t>(script_.actions[eligible_].segment) <= passed;
       ++eligible_) {
    const InputAction& a = script_.actions[eligible_];
    if (a.kind == InputAction::Kind::Wait) continue;
    const auto& [baseFrame, baseTime] = bases_[static_cast<size_t>(a.segment)];
    if (a.atTime) {
      byTime_.push({baseTime + a.time, eligible_});
    } else {
      byFrame_.push({baseFrame + a.frame, eligible_});
    }
  }
  while (!byFrame_.empty() && byFrame_.top().first <= frame) {
    // The delay counts from the frame on which the action is armed, not from the one written in
    // the script. If frame 10 is first noticed on frame 12, a move with delay 3 plays on 15, and a
    // drag keeps its spacing.
    armed_[byFrame_.top().second] = frame + script_.actions[byFrame_.top().second].delayFrames;
    byFrame_.pop();
  }
  while (!byTime_.empty()) {
    const InputAction& a = script_.actions[byTime_.top().second];
    // Time is compared relative to the segment's start, with a small tolerance for sums of frame
    // times: a clock at 0.9999999 already satisfies "1s". Stopping at the first entry that isn't
    // due relies on the earliest being on top.
    if (now - bases_[static_cast<size_t>(a.segment)].second + 1e-6 < a.time) break;
    armed_[byTime_.top().second] = frame + a.delayFrames;
    byTime_.pop();
  }
}

// Gives the text being waited for, or an empty string when the next action is no wait or the
// script has ended. Parse refuses empty wait texts, so for a parsed script the two cases can't be
// confused.
std::string InputScriptPlayer::pendingWait() const {
  return next_ < script_.actions.size() && script_.actions[next_].kind == InputAction::Kind::Wait
             ? script_.actions[next_].text
             : std::string();
}

void InputScriptPlayer::Play(EventSystem& system, const InputAction& a) {
  // The host sees each action first, and returning true keeps it from the event system. App and
  // capture actions have no other taker, so they reach the warnings below when the host is unset
  // or declines them.
  if (host_ && host_(a)) return;
  switch (a.kind) {
    case InputAction::Kind::Down: system.PointerDown(a.position, a.pointerId); break;
    case InputAction::Kind::Move: system.PointerMove(a.position, a.pointerId); break;
    case InputAction::Kind::Up: system.PointerUp(a.position, a.pointerId); break;
    case InputAction::Kind::Tap: system.Tap(a.position, a.pointerId); break;
    case InputAction::Kind::Scroll: system.Scroll(a.position, a.delta); break;
    case InputAction::Kind::Key: system.Key(a.text); break;
    case InputAction::Kind::Text: system.Text(a.text); break;
    // Update deals with the script's waits itself; one that arrives through the live list has no
    // effect.
    case InputAction::Kind::Wait: break;
    case InputAction::Kind::App:
      Log::Warning("input: app " + a.text + " (line " + std::to_string(a.line) + "): no host takes app events here");
      break;
    case InputAction::Kind::Capture:
      Log::Warning("input: capture " + a.text + " (line " + std::to_string(a.line) + "): no host draws frames here");
      break;
  }
}

}  // namespace Engine

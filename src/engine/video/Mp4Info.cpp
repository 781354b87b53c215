/*
 * Finds the playing time of an MP4 by walking its box tree, leaving the media data unparsed.
 * ReadDuration and ReadFile each supply a HeaderReader; FindMovie uses it to scan the top-level
 * boxes for 'moov', and ParseMovie then works on that box's payload in memory. ReadBox checks a
 * box against its enclosing range before a visitor sees it, so the subspans and steps built on its
 * numbers stay in bounds. A refusal travels up as false or nullopt, with its reason in the
 * optional error string.
 */
#include "Mp4Info.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace Engine {

namespace {

// Packs the first character into the top byte, so the result equals Be32 of a box's type field:
// "moov" gives 0x6D6F6F76. The array length of 5 admits four characters and the terminator.
constexpr uint32_t FourCC(const char (&s)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

// Works byte by byte, so host byte order and the alignment of `p` do not matter. The caller has
// already checked that 4 bytes are there.
uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

uint64_t Be64(const uint8_t* p) { return (static_cast<uint64_t>(Be32(p)) << 32) | Be32(p + 4); }

// For error messages: bytes outside printable ASCII become '?', so a damaged type field cannot put
// control characters in the text.
std::string TypeText(uint32_t type) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((type >> shift) & 0xFF);
    s += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return s;
}

// Returns false so that a caller can report and leave in one statement; with a null `error` the
// reason is dropped.
bool Fail(std::string* error, std::string why) {
  if (error) *error = "MP4: " + std::move(why);
  return false;
}

std::nullopt_t FailNone(std::string* error, std::string why) {
  Fail(error, std::move(why));
  return std::nullopt;
}

struct Box {
  uint32_t type = 0;
  uint64_t start = 0;       // of the box, from the start of its byte range
  uint64_t headerSize = 0;  // size, type, largesize and extended type
  uint64_t size = 0;        // of the whole box
  uint64_t payloadStart() const { return start + headerSize; }
  uint64_t payloadSize() const { return size - headerSize; }
};

// Reads up to 16 header bytes at a position of a range; false when fewer are there.
using HeaderReader = std::function<bool(uint64_t pos, size_t n, uint8_t* out)>;

// The box at `pos` of a container that ends at `end`; checks every size against it.
bool ReadBox(const HeaderReader& read, uint64_t pos, uint64_t end, Box& box, std::string* error) {
  uint8_t h[32];
  // ForEachBox calls with pos < end, so the subtraction cannot wrap. One to seven stray bytes
  // after the last box refuse the range.
  if (end - pos < 8 || !read(pos, 8, h)) return Fail(error, "truncated box header at " + std::to_string(pos));
  box.start = pos;
  box.type = Be32(h + 4);
  const uint32_t size32 = Be32(h);
  box.headerSize = 8;
  if (size32 == 1) {
    if (end - pos < 16 || !read(pos + 8, 8, h + 8)) {
      return Fail(error, "truncated 64-bit box size at " + std::to_string(pos));
    }
    box.size = Be64(h + 8);
    box.headerSize = 16;
  } else if (size32 == 0) {
    box.size = end - pos;  // runs to the end of its container
  } else {
    box.size = size32;
  }
  // A 'uuid' box has a 16-byte extended type after its size fields, making the header 24 bytes, or
  // 32 with a 64-bit size.
  if (box.type == FourCC("uuid")) box.headerSize += 16;
  // Keeps payloadSize() from wrapping below zero: a 'uuid' box of 20 bytes, for instance, is
  // refused because its header alone takes 24.
  if (box.size < box.headerSize) {
    return Fail(error, "box '" + TypeText(box.type) + "' at " + std::to_string(pos) + " has a size of " +
                           std::to_string(box.size) + ", smaller than its header");
  }
  // Compared with the bytes left rather than as pos + size > end, because a huge 64-bit size could
  // overflow that sum and pass.
  if (box.size > end - pos) {
    return Fail(error, "box '" + TypeText(box.type) + "' at " + std::to_string(pos) + " of " +
                           std::to_string(box.size) + " bytes reaches past the end of its container");
  }
  return true;
}

// Calls `visit` for each box of [begin, end) until it returns false; false on a bad box.
bool ForEachBox(const HeaderReader& read, uint64_t begin, uint64_t end, const std::function<bool(const Box&)>& visit,
                std::string* error) {
  uint64_t pos = begin;
  while (pos < end) {
    Box box;
    if (!ReadBox(read, pos, end, box, error)) return false;
    // An early stop counts as success here, so a visitor that refuses a box has to record that
    // itself, as ParseMovie does with `ok`.
    if (!visit(box)) return true;
    pos += box.size;  // size >= 8, so this always moves on
  }
  return true;
}

// The reader captures a view, not a copy, so the bytes must outlive it.
HeaderReader MemoryReader(std::span<const uint8_t> bytes) {
  return [bytes](uint64_t pos, size_t n, uint8_t* out) {
    if (pos > bytes.size() || n > bytes.size() - pos) return false;
    std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(pos), n, out);
    return true;
  };
}

// Full-box version and the fields after it: (timescale, duration) of 'mvhd', or
// (0, fragment duration) of 'mehd'. The value that means "unknown" reads as 0.
bool ReadMovieHeader(std::span<const uint8_t> p, Mp4Info& info, std::string* error) {
  if (p.size() < 4) return Fail(error, "'mvhd' is truncated");
  const uint8_t version = p[0];
  if (version > 1) return Fail(error, "'mvhd' version " + std::to_string(version) + " is not supported");
  // Version 1 holds version and flags (4), two times (8 each), timescale (4) and duration (8): 32
  // bytes, with the timescale at 20 and the duration at 24. Version 0 has 4-byte times and
  // duration: 20 bytes, with offsets 12 and 16.
  const size_t need = version == 1 ? 4 + 8 + 8 + 4 + 8 : 4 + 4 + 4 + 4 + 4;
  if (p.size() < need) return Fail(error, "'mvhd' is truncated");
  if (version == 1) {
    info.timescale = Be32(p.data() + 20);
    info.duration = Be64(p.data() + 24);
    if (info.duration == UINT64_MAX) info.duration = 0;
  } else {
    info.timescale = Be32(p.data() + 12);
    info.duration = Be32(p.data() + 16);
    if (info.duration == UINT32_MAX) info.duration = 0;
  }
  return true;
}

bool ReadFragmentDuration(std::span<const uint8_t> p, uint64_t& duration, std::string* error) {
  if (p.size() < 4) return Fail(error, "'mehd' is truncated");
  const uint8_t version = p[0];
  if (version > 1) return Fail(error, "'mehd' version " + std::to_string(version) + " is not supported");
  if (p.size() < (version == 1 ? 12u : 8u)) return Fail(error, "'mehd' is truncated");
  duration = version == 1 ? Be64(p.data() + 4) : Be32(p.data() + 4);
  return true;
}

// The payload of a 'moov' box.
std::optional<Mp4Info> ParseMovie(std::span<const uint8_t> moov, std::string* error) {
  // Relies on ReadBox having bounded the box by this same range; a child's offsets count from its
  // parent's payload, so the matching range must be passed.
  auto payloadOf = [](std::span<const uint8_t> range, const Box& box) {
    return range.subspan(static_cast<size_t>(box.payloadStart()), static_cast<size_t>(box.payloadSize()));
  };
  std::optional<Mp4Info> header;
  uint64_t fragmentDuration = 0;
  bool ok = true;  // false once a child box is refused
  auto visit = [&](const Box& box) {
    const auto payload = payloadOf(moov, box);
    // The first 'mvhd' wins; later ones are passed over unread.
    if (box.type == FourCC("mvhd") && !header) {
      Mp4Info info;
      if (!ReadMovieHeader(payload, info, error)) return ok = false;
      header = info;
    } else if (box.type == FourCC("mvex") && fragmentDuration == 0) {
      auto visitExtends = [&](const Box& child) {
        if (child.type != FourCC("mehd")) return true;
        if (!ReadFragmentDuration(payloadOf(payload, child), fragmentDuration, error)) ok = false;
        return false;
      };
      // A bad box inside 'mvex' must be carried out through `ok`, since the outer walk reports
      // true when its visitor stops it.
      if (!ForEachBox(MemoryReader(payload), 0, payload.size(), visitExtends, error)) ok = false;
      if (!ok) return false;
    }
    return true;
  };
  if (!ForEachBox(MemoryReader(moov), 0, moov.size(), visit, error) || !ok) return std::nullopt;
  if (!header) return FailNone(error, "no 'mvhd' box in 'moov'");
  if (header->timescale == 0) return FailNone(error, "'mvhd' has a timescale of 0");
  // Done after the walk because 'mvex' may come before 'mvhd'. The fragment duration is in 'mvhd'
  // units: timescale 1000 and a 'mehd' of 5000 give 5 seconds.
  if (header->duration == 0) header->duration = fragmentDuration;
  if (header->duration == 0) return FailNone(error, "the movie has no duration");
  return header;
}

// Finds the top-level 'moov' box; none (with the reason) when a box before it is bad
// or there is none.
std::optional<Box> FindMovie(const HeaderReader& read, uint64_t size, std::string* error) {
  if (size == 0) return FailNone(error, "empty file");
  std::optional<Box> moov;
  const bool ok = ForEachBox(
      read, 0, size,
      [&moov](const Box& box) {
        if (box.type != FourCC("moov")) return true;
        moov = box;
        return false;
      },
      error);
  if (!ok) return std::nullopt;
  // A walk that reaches the end also returns true, so only the empty optional tells that no 'moov'
  // turned up.
  if (!moov) return FailNone(error, "no 'moov' box");
  return moov;
}

}  // namespace

std::optional<Mp4Info> Mp4Info::ReadDuration(std::span<const uint8_t> bytes, std::string* error) {
  auto moov = FindMovie(MemoryReader(bytes), bytes.size(), error);
  if (!moov) return std::nullopt;
  return ParseMovie(bytes.subspan(static_cast<size_t>(moov->payloadStart()), static_cast<size_t>(moov->payloadSize())),
                    error);
}

std::optional<Mp4Info> Mp4Info::ReadFile(const std::string& path, std::string* error) {
  std::error_code ec;
  // The error_code overload reports a failed lookup as false instead of throwing; a directory is
  // refused here too.
  if (!std::filesystem::is_regular_file(path, ec)) return FailNone(error, "no file \"" + path + "\"");
  std::ifstream in(path, std::ios::binary);
  if (!in) return FailNone(error, "cannot open \"" + path + "\"");
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end < 0) return FailNone(error, "cannot read \"" + path + "\"");
  const uint64_t size = static_cast<uint64_t>(end);
  HeaderReader read = [&in](uint64_t pos, size_t n, uint8_t* out) {
    // A short read leaves the stream's fail bit set, and seeks and reads would then keep failing
    // until it is cleared.
    in.clear();
    in.seekg(static_cast<std::streamoff>(pos));
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    return in.gcount() == static_cast<std::streamsize>(n);
  };
  auto moov = FindMovie(read, size, error);
  if (!moov) return std::nullopt;
  // The size comes from the file, so it is capped before it decides an allocation. Exactly 64 MiB
  // is still accepted.
  if (moov->payloadSize() > kMaxMoovSize) {
    return FailNone(error, "'moov' of " + std::to_string(moov->payloadSize()) + " bytes is too large");
  }
  std::vector<uint8_t> payload(static_cast<size_t>(moov->payloadSize()));
  in.clear();
  in.seekg(static_cast<std::streamoff>(moov->payloadStart()));
  in.read(reinterpret_cast<char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
  if (in.gcount() != static_cast<std::streamsize>(payload.size())) {
    return FailNone(error, "cannot read \"" + path + "\"");
  }
  return ParseMovie(payload, error);
}

}  // namespace Engine

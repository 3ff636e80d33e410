/*
 * Reads a hive from JSON text and writes it back, reusing the text of what did not change.
 * from_json() runs the parser with hive_builder as its handler, which keeps a frame per open
 * container and records byte offsets beside the tree it builds. The hive then holds the text as
 * its source, because the offsets mean nothing without it. write_json() has hive_writer turn the
 * tree into pieces, generated text or source ranges, and passes them to the sink as views to be
 * used only during that call.
 */
#include "platform/registry/registry_json.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <vector>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "platform/system/text.h"

namespace platform::registry {
namespace {

struct type_name {
  DWORD type;
  const char* name;
};
// Searched by name when reading and by number when writing. A type without an entry here is
// written as a plain number, which Uint() reads back.
constexpr type_name type_names[] = {
    {0, "REG_NONE"},   {1, "REG_SZ"},        {2, "REG_EXPAND_SZ"}, {3, "REG_BINARY"},
    {4, "REG_DWORD"},  {7, "REG_MULTI_SZ"},  {11, "REG_QWORD"},
};

std::string to_hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The bytes must be unsigned: a negative char would give a negative index into digits. The byte
  // 0x4F becomes "4f".
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes both letter cases and needs two digits per byte. A bad digit in the middle leaves the
// bytes before it in the output; the caller then marks the value unusable and keeps it as raw
// text, so they are not used.
bool from_hex(std::string_view hex, std::string& bytes) {
  if (hex.size() % 2) return false;
  bytes.clear();
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes += static_cast<char>(hi << 4 | lo);
  }
  return true;
}

bool key_name_usable(const std::wstring& name) { return !name.empty() && name.find(L'\\') == std::wstring::npos; }

// Builds the tree from the parser's events. Every container the parser
// enters is a frame on an explicit stack, so no input recurses.
class hive_builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, hive_builder> {
 public:
  hive_builder(const std::string& text, rapidjson::MemoryStream& stream) : text_(text), stream_(stream) {}

  hive_key take_root() { return std::move(root_); }

  bool StartObject() { return start(true); }
  bool StartArray() { return start(false); }
  bool EndObject(rapidjson::SizeType) { return end(); }
  bool EndArray(rapidjson::SizeType) { return end(); }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    member_.assign(text, length);
    // The parser has just taken the closing quote of the name, so this is the offset behind it,
    // from which value_begin() searches.
    member_end_ = stream_.Tell();
    if (!frames_.empty() && frames_.back().what == kind::value) value_member(member_);
    return true;
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    if (!frames_.empty() && frames_.back().what == kind::value) {
      std::string_view s(text, length);
      if (member_ == "type") {
        auto known = std::find_if(std::begin(type_names), std::end(type_names),
                                  [&](const type_name& t) { return s == t.name; });
        if (known == std::end(type_names)) value_.usable = false;
        value_.entry.type = known == std::end(type_names) ? 0 : known->type;
      } else if (member_ == "data") {
        if (!from_hex(s, value_.entry.data)) value_.usable = false;
      }
      return true;
    }
    return scalar();
  }
  // A type may be any number that fits 32 bits, known or not. A number given for "data" goes on to
  // Default() and makes the value unusable.
  bool Uint(unsigned number) {
    if (!frames_.empty() && frames_.back().what == kind::value && member_ == "type") {
      value_.entry.type = number;
      return true;
    }
    return Default();
  }
  // The base handler sends null, booleans and the other kinds of number here, so a type of -1 or
  // 1.5 makes its value unusable without failing the parse.
  bool Default() {
    if (!frames_.empty() && frames_.back().what == kind::value) {
      value_.usable = false;
      return true;
    }
    return scalar();
  }

 private:
  enum class kind { key, keys, values, value, raw, skip };
  struct frame {
    explicit frame(kind k) : what(k) {}
    kind what;
    std::size_t begin = 0;
    // Points into the key on top of building_. It stays valid because inside a raw entry only skip
    // frames are opened, so building_ does not grow before the entry ends.
    std::vector<raw_member>* raw_list = nullptr;
    std::string raw_name;
    std::unordered_set<std::wstring> names;  // folded names of a large "keys" or "values" object
  };
  // Collected until the value's object closes, as only then is it known whether both members came
  // once and could be read. Name and start are stored here because the inner members overwrite
  // member_ and member_end_.
  struct value_entry {
    hive_value entry;
    std::string name;
    std::size_t begin = 0;
    bool usable = true, has_type = false, has_data = false;
  };

  // Where the value after the last member name starts in the text.
  std::size_t value_begin() const {
    // In the text "a" : {} with its first quote at 0, member_end_ is 3, and skipping blank, colon
    // and blank gives 6, the opening brace. Must be called before the next Key() moves
    // member_end_.
    std::size_t p = member_end_;
    while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t' || text_[p] == '\n' || text_[p] == '\r' ||
                                text_[p] == ':'))
      ++p;
    return p;
  }

  hive_key& current_key() { return building_.back(); }

  // False when an entry read before has the same name; a few entries are
  // compared one by one, many through a set of their folded names.
  template <class T>
  static bool first_of_its_name(frame& f, const std::vector<T>& before, const std::wstring& name) {
    constexpr std::size_t few = 16;
    // The 17th entry finds 16 before it and fills the set with their folded names; from then on
    // each accepted name is added by the insert itself. Only usable entries are in the list, so an
    // unreadable one does not block a later good one of the same name.
    if (before.size() < few)
      return std::none_of(before.begin(), before.end(), [&](const T& e) { return names_equal(e.name, name); });
    if (f.names.empty())
      for (const auto& e : before) f.names.insert(folded(e.name));
    return f.names.insert(folded(name)).second;
  }
  frame& parent() { return frames_.back(); }

  // A member of a value's object: "type" and "data" once each, nothing else.
  void value_member(const std::string& name) {
    if (name == "type") {
      if (value_.has_type) value_.usable = false;
      value_.has_type = true;
    } else if (name == "data") {
      if (value_.has_data) value_.usable = false;
      value_.has_data = true;
    } else {
      value_.usable = false;
    }
  }

  // The member just named by Key() starts here; decides what it is.
  bool start(bool object) {
    // Counts every open container, skipped ones included; end() takes it back. Returning false
    // from a handler stops the parser with an error, so the whole hive is refused.
    if (++depth_ > max_json_depth) return false;
    if (frames_.empty()) {
      if (!object || started_) return false;
      started_ = true;
      building_.emplace_back();
      frames_.emplace_back(kind::key);
      return true;
    }
    frame& up = parent();
    switch (up.what) {
      case kind::key:
        if (member_ == "keys" || member_ == "values") {
          char& seen = member_ == "keys" ? seen_keys_.back() : seen_values_.back();
          // "keys" and "values" must be objects and may come once per key; anything else fails the
          // parse. Unknown members are kept as raw fields instead.
          if (!object || seen) return false;
          seen = true;
          frames_.emplace_back(member_ == "keys" ? kind::keys : kind::values);
          return true;
        }
        return begin_raw(&current_key().raw_fields);
      case kind::keys: {
        std::wstring name = from_utf8(member_);
        // With "Run" already read, a second key "RUN" is kept as raw text and stays out of the
        // tree. The check comes before the new key is pushed, while current_key() is still the
        // parent.
        if (!key_name_usable(name) || !first_of_its_name(up, current_key().keys, name)) return begin_raw(&current_key().raw_keys);
        if (!object) return false;
        building_.emplace_back(std::move(name));
        building_.back().source_begin = value_begin();
        seen_keys_.push_back(false);
        seen_values_.push_back(false);
        frames_.emplace_back(kind::key);
        return true;
      }
      case kind::values:
        if (!object) return begin_raw(&current_key().raw_values);
        value_ = value_entry{};
        value_.name = member_;
        value_.entry.name = from_utf8(member_);
        value_.begin = value_begin();
        frames_.emplace_back(kind::value);
        return true;
      case kind::value:
        // Neither member of a value may be a container. Its content is skipped, and the value is
        // kept whole as raw text when its object closes.
        value_.usable = false;
        frames_.emplace_back(kind::skip);
        return true;
      case kind::raw:
      case kind::skip:
        frames_.emplace_back(kind::skip);
        return true;
    }
    return false;
  }

  bool begin_raw(std::vector<raw_member>* list) {
    frame f{kind::raw};
    // Start and name are saved now because names inside the entry overwrite member_ and
    // member_end_; the entry joins its list in end(), when its last byte is known.
    f.begin = value_begin();
    f.raw_list = list;
    f.raw_name = member_;
    frames_.push_back(std::move(f));
    return true;
  }

  void add_raw(std::vector<raw_member>& list, const std::string& name, std::size_t begin, std::size_t end) {
    list.push_back(raw_member{name, from_utf8(name), begin, end});
  }

  // A scalar member: only raw entries hold them.
  bool scalar() {
    if (frames_.empty()) return false;
    frame& up = parent();
    std::vector<raw_member>* list = nullptr;
    switch (up.what) {
      case kind::key:
        if (member_ == "keys" || member_ == "values") return false;
        list = &current_key().raw_fields;
        break;
      case kind::keys: {
        std::wstring name = from_utf8(member_);
        // A usable new name must stand for an object, as in start(), so a scalar there fails the
        // parse. Only an unusable or repeated name may carry one.
        if (key_name_usable(name) && first_of_its_name(up, current_key().keys, name)) return false;
        list = &current_key().raw_keys;
        break;
      }
      case kind::values:
        list = &current_key().raw_values;
        break;
      default:
        return true;  // inside something kept or skipped whole
    }
    add_raw(*list, member_, value_begin(), stream_.Tell());
    return true;
  }

  bool end() {
    --depth_;
    const std::size_t end_pos = stream_.Tell() + 1;  // the closing bracket is not consumed yet
    const kind what = frames_.back().what;
    switch (what) {
      case kind::key: {
        frames_.pop_back();
        const bool had_keys = seen_keys_.back();
        // The finished key moves from the stack into its parent, which is on top after the pop.
        // Its source range runs from the value start set in start() to just behind the closing
        // brace.
        hive_key done = std::move(building_.back());
        building_.pop_back();
        seen_keys_.pop_back();
        seen_values_.pop_back();
        done.source_end = end_pos;
        if (!building_.empty()) {
          current_key().keys.push_back(std::move(done));
          return true;
        }
        if (!had_keys) return false;  // a hive's root always has its keys
        root_ = std::move(done);
        // An empty range makes write_key() always build the root from the tree; unchanged keys
        // below it are still copied as text.
        root_.source_begin = root_.source_end = 0;
        return true;
      }
      case kind::value: {
        // The frame goes first so that parent() is the "values" frame, whose name set the check
        // needs. The name check stands last so that an unusable value never enters that set.
        frames_.pop_back();
        if (value_.usable && value_.has_type && value_.has_data &&
            first_of_its_name(parent(), current_key().values, value_.entry.name))
          current_key().values.push_back(std::move(value_.entry));
        else
          add_raw(current_key().raw_values, value_.name, value_.begin, end_pos);
        return true;
      }
      case kind::raw: {
        frame& f = frames_.back();
        add_raw(*f.raw_list, f.raw_name, f.begin, end_pos);
        frames_.pop_back();
        return true;
      }
      case kind::keys:
      case kind::values:
      case kind::skip:
        frames_.pop_back();
        return true;
    }
    return true;
  }

  const std::string& text_;
  rapidjson::MemoryStream& stream_;
  std::vector<frame> frames_;
  std::vector<hive_key> building_;
  // Each starts with the entry for the root; start() adds one per subkey and end() removes it. The
  // elements are char because start() binds a char& to one.
  std::vector<char> seen_keys_{false}, seen_values_{false};  // per key being read
  hive_key root_;
  value_entry value_;
  std::string member_;
  std::size_t member_end_ = 0;
  std::size_t depth_ = 0;
  bool started_ = false;
};

// Writes a hive in the layout of a pretty printer (two blanks per level):
// generated text, and the source text of unchanged keys and kept entries as
// references, so that an unchanged part is never copied before it is written.
class hive_writer {
 public:
  explicit hive_writer(const std::string& source) : source_(source) {}

  void write_key(const hive_key& key, int level, bool root) {
    // The copied text keeps the indentation it was read with, and nothing below this key is
    // visited. A change in a subkey is therefore lost unless every key above it gave up its range
    // too.
    if (key.has_source()) {
      slice(key.source_begin, key.source_end);
      return;
    }
    text("{");
    bool first = true;
    // The root leaves out an empty "values", but "keys" is written even when empty, since end()
    // refuses a root without it.
    if (!root || !key.values.empty() || !key.raw_values.empty()) {
      member(first, level + 1, "values");
      write_values(key, level + 1);
    }
    member(first, level + 1, "keys");
    if (key.keys.empty() && key.raw_keys.empty()) {
      text("{}");
    } else {
      text("{");
      bool first_key = true;
      for (const auto& k : key.keys) {
        member(first_key, level + 2, to_utf8(k.name));
        write_key(k, level + 2, false);
      }
      // Raw entries follow the usable ones, so a repeated name still comes second at the next read
      // and the same key stays the visible one.
      write_raw(first_key, key.raw_keys, level + 2);
      line(level + 1);
      text("}");
    }
    write_raw(first, key.raw_fields, level + 1);
    line(level);
    text("}");
  }

  // The pieces in order: views of the generated text and of the source.
  std::vector<std::string_view> parts() const {
    // Called after all writing: generated_ may move while it grows, which is why pieces hold
    // offsets until now. The views need both the writer and the source alive.
    std::vector<std::string_view> out;
    out.reserve(pieces_.size());
    for (const auto& p : pieces_)
      out.emplace_back((p.from_source ? source_.data() : generated_.data()) + p.begin, p.length);
    return out;
  }

 private:
  struct piece {
    bool from_source;
    std::size_t begin, length;
  };

  void text(std::string_view t) {
    // Text added in a row extends one piece; only a source range in between starts a new one.
    // After 10 generated bytes and a slice, three more bytes become the piece at 10 with length 3.
    if (pieces_.empty() || pieces_.back().from_source) pieces_.push_back(piece{false, generated_.size(), 0});
    generated_.append(t);
    pieces_.back().length += t.size();
  }
  void slice(std::size_t begin, std::size_t end) { pieces_.push_back(piece{true, begin, end - begin}); }
  void line(int level) {
    text("\n");
    text(std::string(static_cast<std::size_t>(level) * 2, ' '));
  }
  void string(std::string_view s) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : s) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += digits[c >> 4];
            out += digits[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
    }
    out += '"';
    text(out);
  }
  void member(bool& first, int level, std::string_view name) {
    // Callers pass the same flag through their own loop and then write_raw(), so the comma between
    // the last usable and the first raw entry comes out right.
    if (!first) text(",");
    first = false;
    line(level);
    string(name);
    text(": ");
  }
  void write_raw(bool& first, const std::vector<raw_member>& raw, int level) {
    for (const auto& m : raw) {
      member(first, level, m.name);
      slice(m.begin, m.end);
    }
  }
  void write_values(const hive_key& key, int level) {
    if (key.values.empty() && key.raw_values.empty()) {
      text("{}");
      return;
    }
    text("{");
    bool first = true;
    for (const auto& v : key.values) {
      member(first, level + 1, to_utf8(v.name));
      text("{");
      line(level + 2);
      text("\"type\": ");
      auto known = std::find_if(std::begin(type_names), std::end(type_names),
                                [&](const type_name& t) { return t.type == v.type; });
      if (known != std::end(type_names))
        string(known->name);
      else
        text(std::to_string(v.type));
      text(",");
      line(level + 2);
      text("\"data\": ");
      string(to_hex(v.data));
      line(level + 1);
      text("}");
    }
    write_raw(first, key.raw_values, level + 1);
    line(level);
    text("}");
  }

  const std::string& source_;
  std::string generated_;
  std::vector<piece> pieces_;
};

}  // namespace

bool from_json(std::shared_ptr<const std::string> text, hive& out) {
  // Emptied first, so a failed read leaves an empty hive and not the caller's old one.
  out = hive{};
  if (!text) return false;
  rapidjson::MemoryStream stream(text->data(), text->size());
  hive_builder builder(*text, stream);
  rapidjson::Reader reader;
  // The iterative parser keeps its state on its own stack, so deep nesting does not use up the
  // call stack. It also reports the end of a container before taking the bracket, which the + 1 in
  // end() relies on; the recursive parser takes the bracket first.
  if (reader.Parse<rapidjson::kParseIterativeFlag>(stream, builder).IsError()) return false;
  out.root = builder.take_root();
  // Moves only the pointer; the string stays in place, so the recorded offsets remain valid for as
  // long as the hive holds it.
  out.source = std::move(text);
  return true;
}

bool from_json(std::string text, hive& out) {
  return from_json(std::make_shared<const std::string>(std::move(text)), out);
}

std::string to_json(const hive& h) {
  std::string text;
  write_json(h, [&](const std::vector<std::string_view>& parts) {
    for (auto part : parts) text.append(part);
    return true;
  });
  return text;
}

bool write_json(const hive& h, const std::function<bool(const std::vector<std::string_view>&)>& sink) {
  // The writer keeps a reference to its source, so the stand-by for a hive without one has to
  // outlive this expression.
  static const std::string no_source;
  hive_writer writer(h.source ? *h.source : no_source);
  writer.write_key(h.root, 0, true);
  std::vector<std::string_view> parts = writer.parts();
  static const char end_of_file[] = "\n";
  // Length 1 leaves out the terminating zero. The sink's result is returned as it is, so a failed
  // write reaches the caller.
  parts.emplace_back(end_of_file, 1);
  return sink(parts);
}

}  // namespace platform::registry

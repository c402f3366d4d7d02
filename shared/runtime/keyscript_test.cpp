/*
 * Checks key scripts in both directions: text parsed into keys, and keys written as text that must
 * parse back to the same list. The tests compare key codes and the typed-ahead mark together,
 * since losing the mark would change which keys a poll can see. Most parsing runs with unusual
 * editing codes, so a parser with the default escape or backspace built in would fail. Malformed
 * scripts must also report the place where the trouble starts.
 */
#include <gtest/gtest.h>

#include "runtime/terminal.h"

namespace korva {
namespace {

// Editing keys that differ from the usual ones, so the named keys show whose codes they use.
KeyCodes oddCodes() {
  KeyCodes c;
  // These replace the defaults 27 and 8. The forward and insert codes keep their defaults, as no
  // script name refers to them.
  c.escapeKey = 5;
  c.backKey = 19;
  return c;
}

// Builds an expected list in which no key is typed ahead.
std::vector<ScriptKey> plain(std::initializer_list<Key> keys) {
  std::vector<ScriptKey> out;
  for (Key k : keys) out.push_back({k, false});
  return out;
}

bool sameKeys(const std::vector<ScriptKey>& a, const std::vector<ScriptKey>& b) {
  // The lengths must match first, because the loop uses the indexes of a for b as well.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i].key == b[i].key) || a[i].ahead != b[i].ahead) return false;
  return true;
}

TEST(KeyScript, CharactersNamedKeysAndLines) {
  struct Case {
    const char* script;
    std::vector<ScriptKey> keys;
  };
  // In "<<>a<<" the doubled sign is one literal "<", which leaves the ">" as an ordinary
  // character. In " x#y" the leading blank keeps the line from being a comment.
  const Case cases[] = {
      {"ab<Enter>", plain({Key{'a'}, Key{'b'}, Key{13}})},
      {"<Esc><Bksp><Tab>", plain({Key{5}, Key{19}, Key{9}})},
      {"<F1><F3><F4><F10>",
       plain({extendedKey(59), extendedKey(61), extendedKey(62), extendedKey(68)})},
      {"<PgUp><PgDn><Up><Down><Left><Right>",
       plain({extendedKey(73), extendedKey(81), extendedKey(72), extendedKey(80), extendedKey(75),
              extendedKey(77)})},
      {"<Ins><Del><Home><End><Ctrl-Left><Ctrl-Right>",
       plain({extendedKey(82), extendedKey(83), extendedKey(71), extendedKey(79), extendedKey(115),
              extendedKey(116)})},
      {"<enter><ESC><pgdn>", plain({Key{13}, Key{5}, extendedKey(81)})},
      {"<<>a<<", plain({Key{'<'}, Key{'>'}, Key{'a'}, Key{'<'}})},
      // Line breaks are no keys; a "#" opens a comment only at the start of a line.
      {"a\nb\r\nc", plain({Key{'a'}, Key{'b'}, Key{'c'}})},
      {"# the client\n12<Enter>\n#\n x#y",
       plain({Key{'1'}, Key{'2'}, Key{13}, Key{' '}, Key{'x'}, Key{'#'}, Key{'y'}})},
      {"<Code 31><Ext 133>", plain({Key{31}, extendedKey(133)})},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_TRUE(sameKeys(parseKeyScript(c.script, oddCodes()), c.keys));
  }
}

TEST(KeyScript, AheadMarksOnlyTheNextKeyEvenAcrossLines) {
  auto keys = parseKeyScript("x<Ahead><Esc>\n<Ahead>\n# between\ny z", oddCodes());
  // The five keys are x, escape, y, the blank and z. The second mark passes over the line break
  // and the comment to reach y.
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_FALSE(keys[0].ahead);
  EXPECT_TRUE(keys[1].ahead);
  EXPECT_EQ(keys[1].key, Key{5});
  EXPECT_TRUE(keys[2].ahead);
  EXPECT_EQ(keys[2].key, Key{'y'});
  EXPECT_FALSE(keys[3].ahead);
  EXPECT_FALSE(keys[4].ahead);
}

TEST(KeyScript, MalformedScriptsNameLineAndColumn) {
  struct Case {
    const char* script;
    int line;
    int column;
  };
  const Case cases[] = {
      {"ab\ncd<Foo>", 2, 3},      // unknown name
      {"x<Enter", 1, 2},          // unclosed
      {"# c\n\nab<", 3, 3},       // unclosed at the very end
      {"<Ahead>", 1, 1},          // nothing to type ahead
      {"a<Ahead>\n# c\n", 1, 2},  // only a comment after it
      {"<Ahead><Ahead>x", 1, 8},  // twice before one key
      {"<Code 0>", 1, 1},         // code 0 would read as an extended key
      {"<Code 256>", 1, 1},      {"<F11>", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    try {
      parseKeyScript(c.script, KeyCodes{});
      // Without this, a script that parsed without an error would pass unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const KeyScriptError& e) {
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.column(), c.column);
      // Searching backwards from position 0 can match only at the start, so the message must begin
      // with the place.
      EXPECT_EQ(
          std::string(e.what()).rfind(
              "line " + std::to_string(c.line) + ", column " + std::to_string(c.column) + ": ", 0),
          0u)
          << e.what();
    }
  }
}

TEST(KeyScript, WrittenKeysReadBackTheSame) {
  const KeyCodes codes = oddCodes();
  // The "#" comes first on purpose: opening the line as itself it would turn everything into a
  // comment, so it is written as <Code 35>. Code 10 also needs its number, since a raw line break
  // is not a key.
  std::vector<ScriptKey> keys = {
      {Key{'#'}, false},        {Key{'<'}, false},        {Key{' '}, false},
      {Key{5}, true},           {Key{19}, false},         {Key{13}, false},
      {Key{10}, false},         {Key{31}, true},          {Key{200}, false},
      {extendedKey(61), false}, {extendedKey(116), true}, {extendedKey(133), false},
      {Key{27}, false},  // not this context's escape key: written by its code
  };
  const std::string text = formatKeyScript(keys, codes);
  EXPECT_TRUE(sameKeys(parseKeyScript(text, codes), keys)) << text;
  // No keys give no text at all, not even the closing line break.
  EXPECT_EQ(formatKeyScript({}, codes), "");
  EXPECT_EQ(formatKeyScript(plain({Key{'a'}, Key{5}, extendedKey(61)}), codes), "a<Esc><F3>\n");
}

}  // namespace
}  // namespace korva

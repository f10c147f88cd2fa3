#include "ranking/sentence_settle.h"

#include <gtest/gtest.h>

#include <string>

namespace qb {
namespace {

TEST(ReadingText, WritesTheAttributionsWordsAsNames) {
  struct Case {
    const char* text;
    SentenceCasing casing;
    const char* read;
  };
  const Case cases[] = {
      {"I WAS HERE. - WARREN KNOX", SentenceCasing::kSentence, "I was here. - Warren Knox"},
      {"ALL THUMBS. - GLASER AND WAY", SentenceCasing::kSentence, "All thumbs. - Glaser and Way"},
      {"IN THE FIFTIES. - STRANGE DE JIM", SentenceCasing::kSentence,
       "In the fifties. - Strange de Jim"},
      // A first name of three letters, initials and an apostrophe's tail.
      {"NO. - BOB O'NEILL", SentenceCasing::kSentence, "No. - Bob O'neill"},
      {"YES AND NO. -- J. R. R. TOLKIEN", SentenceCasing::kSentence,
       "Yes and no. -- J. R. R. Tolkien"},
      // No attribution: sentence case alone.
      {"WORK - LIFE AND PLAY", SentenceCasing::kSentence, "Work - life and play"},
      {"I WAS HERE. - WARREN KNOX", SentenceCasing::kLower, "i was here. - warren knox"},
  };
  for (const Case& c : cases) EXPECT_EQ(readingText(c.text, c.casing), c.read) << c.text;
}

}  // namespace
}  // namespace qb

// Writes the letter model as sphinxbase's binary 3-gram trie, the form the
// program reads in place: sphinxbase reads the ARPA text and writes the
// trie it builds from it, so the scores are the ones it gives the text.
//
// Usage: make_letter_trie LETTERS.arpa OUTPUT.lm.bin
#include <sphinxbase/err.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <iostream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_letter_trie LETTERS.arpa OUTPUT.lm.bin\n";
    return 1;
  }
  err_set_logfp(nullptr);
  logmath_t* logmath = logmath_init(1.0001, 0, 0);
  ngram_model_t* model = ngram_model_read(nullptr, argv[1], NGRAM_ARPA, logmath);
  logmath_free(logmath);
  if (model == nullptr) {
    std::cerr << "make_letter_trie: cannot read " << argv[1] << "\n";
    return 1;
  }
  const int written = ngram_model_write(model, argv[2], NGRAM_BIN);
  ngram_model_free(model);
  if (written != 0) {
    std::cerr << "make_letter_trie: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}

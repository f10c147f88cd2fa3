#!/usr/bin/env python3
"""Remakes tests/fixtures/sentence_model.json: the token ids of a table of
strings and the log-probability of every token of a few sentences, as the
reference implementation of GPT-2 (Hugging Face transformers, on torch)
gives them, for the C++ tokenizer and forward pass to be checked against.

    tools/make_sentence_fixture.py [MODEL]   (default distilbert/distilgpt2)

It runs in a virtual environment of its own under build/ (made the first
time), with transformers, torch and huggingface_hub from PyPI, and runs on
the CPU; the model comes from the Hugging Face hub into its usual cache.
PyPI has no CPU-only torch for Linux on x86-64: its wheel cannot even be
imported without CUDA's runtime packages (about 3 GB in all), so they come
along, unused. VENV=DIR puts the environment elsewhere.
"""

import json
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
VENV = pathlib.Path(os.environ.get("VENV", ROOT / "build" / "fixture-venv"))
OUT = ROOT / "tests" / "fixtures" / "sentence_model.json"

# The tokenizer's table: GPT-2's pattern at its edges (contractions in
# either case, blanks before and after words, digits, marks, text outside
# ASCII) and decodings as the solver writes them, undecided letters too.
TOKEN_TEXTS = [
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG.",
    "the quick brown fox jumps over the lazy dog.",
    "The secret of getting ahead is getting started.",
    "I'M SURE IT'S YOU'RE WE'VE THEY'LL HE'D",
    "i'm sure it's you're we've they'll he'd don't",
    "TH* QU*CK BR**N F*X",
    "  two blanks before,   three between  and two after  ",
    "a line\nand another\n\n\nafter blanks\t\ttabbed",
    "1984, 2001: 3.14159 and 1234567 apples",
    "ROCK'N'ROLL ''quoted'' \"double\" (brackets) [square] {curly}",
    "- GROUCHO MARX",
    "Caf\u00e9 na\u00efve \u2014 \u201cquoted\u201d \u2019tis \u00bd\u00b2 \u00d7",
    "!!!??? ... ;;; @#$%^&*",
    "",
    " ",
    "x",
]

# Sentences scored token by token: the close calls the 3-gram loses, in
# both casings the program may write them in, and a few ordinary ones.
SENTENCES = [
    "IT IS HARD TO FAIL, BUT IT IS WORSE NEVER TO HAVE TRIED TO SUCCEED.",
    "it is hard to fail, but it is worse never to have tried to succeed.",
    "It is hard to jail, but it is worse never to have tried to succeed.",
    "The pig, if I am not mistaken, gives us ham and pork and bacon. Let others think his heart is big.",
    "All the things that Jews believed in before they got so damn sophisticated.",
    "all the things that yews believed in before the* got so damn sophisticated.",
    "Dennis Ritchie is twice as bright as Steve Jobs.",
    "I could dance with you till the cows come home. - Groucho Marx",
    "The only people who never fail are those who never try.",
    "the secret of getting ahead is getting started.",
]


def in_venv():
    python = VENV / "bin" / "python"
    if not python.exists():
        subprocess.run([sys.executable, "-m", "venv", str(VENV)], check=True)
        pip = [str(python), "-m", "pip", "install", "-q"]
        subprocess.run(pip + ["torch", "transformers", "huggingface_hub"], check=True)
    os.execv(str(python), [str(python), __file__, *sys.argv[1:], "--in-venv"])


def main():
    args = [a for a in sys.argv[1:] if a != "--in-venv"]
    if "--in-venv" not in sys.argv:
        in_venv()
    name = args[0] if args else "distilbert/distilgpt2"

    import torch
    from huggingface_hub import snapshot_download
    from transformers import AutoTokenizer, GPT2LMHeadModel

    folder = snapshot_download(name, allow_patterns=[
        "config.json", "model.safetensors", "vocab.json", "merges.txt", "tokenizer.json"])
    tokenizer = AutoTokenizer.from_pretrained(folder)
    model = GPT2LMHeadModel.from_pretrained(folder, torch_dtype=torch.float32)
    model.eval()
    bos = model.config.bos_token_id

    tokens = [{"text": t, "ids": tokenizer.encode(t)} for t in TOKEN_TEXTS]
    sentences = []
    with torch.no_grad():
        for text in SENTENCES:
            ids = tokenizer.encode(text)
            logits = model(torch.tensor([[bos] + ids])).logits[0]
            logprobs = torch.log_softmax(logits.double(), dim=-1)
            per_token = [logprobs[i, ids[i]].item() for i in range(len(ids))]
            sentences.append({"text": text, "ids": ids, "logProbs": per_token})
    fixture = {
        "model": name,
        "revision": pathlib.Path(folder).name,
        "tokens": tokens,
        "sentences": sentences,
    }
    OUT.parent.mkdir(parents=True, exist_ok=True)
    # One entry a line, so that a remade fixture's diff shows what changed.
    def entries(items):
        return ",\n".join("  " + json.dumps(i, ensure_ascii=False) for i in items)
    text = "{\n" + "".join(f' "{k}": {json.dumps(fixture[k])},\n' for k in ("model", "revision"))
    text += ' "tokens": [\n' + entries(tokens) + "\n ],\n"
    text += ' "sentences": [\n' + entries(sentences) + "\n ]\n}\n"
    json.loads(text)
    OUT.write_text(text)
    print(f"wrote {OUT.relative_to(ROOT)}")


if __name__ == "__main__":
    main()

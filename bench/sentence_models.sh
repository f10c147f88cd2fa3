#!/usr/bin/env bash
# Prints the snapshot folder of each sentence model that `make bench`
# measures, as the Hugging Face hub's client leaves it in its cache
# (HF_HUB_CACHE, else HF_HOME/hub, else ~/.cache/huggingface/hub), one a
# line; fails naming the first that is not there.
#
#   bench/sentence_models.sh [NAME...]   (default: distilbert/distilgpt2 openai-community/gpt2)
set -euo pipefail
cache=${HF_HUB_CACHE:-${HF_HOME:-$HOME/.cache/huggingface}/hub}
[ -n "${HF_HUB_CACHE:-}" ] || [ -z "${HF_HOME:-}" ] || cache=$HF_HOME/hub
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(distilbert/distilgpt2 openai-community/gpt2)
for name in "${names[@]}"; do
  repo=$cache/models--${name//\//--}
  commit=$(cat "$repo/refs/main" 2>/dev/null || true)
  folder=$repo/snapshots/$commit
  if [ -z "$commit" ] || [ ! -e "$folder/model.safetensors" ]; then
    echo "sentence_models.sh: $name is not in the Hugging Face cache $cache" >&2
    exit 1
  fi
  echo "$folder"
done

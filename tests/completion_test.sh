#!/usr/bin/env bash
# Bash's completion of quillenbrooke, asked as bash asks it when Tab is
# pressed: the function that `complete` names for the command is called with
# the words typed so far, and what it offers is compared with what each case
# expects. Every subcommand and option that the program's own help lists
# must be offered too, so that the completion cannot fall behind it.
#
#   tests/completion_test.sh PROGRAM COMPLETION_SCRIPT
set -uo pipefail

program=$1
script=$2
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# shellcheck disable=SC1090
source "$script" || { echo "FAIL: cannot source $script" >&2; exit 1; }
function=$(complete -p quillenbrooke 2>/dev/null | sed -n 's/.*-F \([^ ]*\).*/\1/p')
[ -n "$function" ] || { echo "FAIL: $script registers no completion for quillenbrooke" >&2; exit 1; }

# The offers for a command line typed up to the cursor, one a line, sorted;
# a line ending with a blank completes a new, empty word.
offers() {
  local line=$1
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  "$function" quillenbrooke "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/lists"
touch "$folder/lists/words.txt" "$folder/lists/wordnet-notes"
mkdir "$folder/lists/wordnet"

# line typed | what is offered, blank-separated (sorted)
cases=(
  "quillenbrooke |encrypt fetch-model help serve solve"
  "quillenbrooke s|serve solve"
  "quillenbrooke --|--help --version"
  "quillenbrooke help |encrypt fetch-model serve solve"
  "quillenbrooke help solve |"
  "quillenbrooke solve --or|--order"
  "quillenbrooke solve --order |likely search"
  "quillenbrooke solve --order s|search"
  "quillenbrooke solve --word-breaks |auto kept none"
  "quillenbrooke solve --top 1 --word-breaks n|none"
  "quillenbrooke solve --top |"
  "quillenbrooke solve --sh|--show-key"
  "quillenbrooke solve --w|--word-breaks --wordnet --words"
  "quillenbrooke solve --words $folder/lists/w|$folder/lists/wordnet $folder/lists/wordnet-notes $folder/lists/words.txt"
  "quillenbrooke solve --wordnet $folder/lists/w|$folder/lists/wordnet"
  "quillenbrooke encrypt --|--help --json --seed"
  "quillenbrooke serve --p|--port"
  "quillenbrooke serve --port 0 --no|--no-sentence-model --no-wordnet"
)
for case in "${cases[@]}"; do
  line=${case%%|*}
  want=$(tr ' ' '\n' <<<"${case#*|}" | sed '/^$/d' | sort)
  got=$(offers "$line" | sed '/^$/d')
  [ "$got" = "$want" ] || fail "'$line' offers [$(echo $got)], not [$(echo $want)]"
done

# Everything the help lists is offered.
subcommands=$("$program" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }')
[ -n "$subcommands" ] || fail "no subcommands in '$program --help'"
for sub in $subcommands; do
  grep -qx -- "$sub" <<<"$(offers "quillenbrooke ")" || fail "subcommand $sub is not offered"
  [ "$sub" = help ] && continue
  options=$("$program" "$sub" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
  [ -n "$options" ] || fail "no options in '$program $sub --help'"
  offered=$(offers "quillenbrooke $sub --")
  for option in $options; do
    grep -qx -- "$option" <<<"$offered" || fail "'$sub $option' is not offered"
  done
done

if [ "$failures" -gt 0 ]; then
  echo "$failures completion checks failed" >&2
  exit 1
fi
echo "${#cases[@]} completion cases and every subcommand and option of the help offered"

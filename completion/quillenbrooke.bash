# Bash completion for quillenbrooke: its subcommands, their options, the
# values of the options that take one of a few, and file and folder names
# where an option takes one. Installed where bash-completion looks for it;
# without bash-completion, `source` it.

_quillenbrooke() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  local command="" at=0 i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      solve | encrypt | serve | fetch-model | help)
        command=${COMP_WORDS[i]}
        at=$i
        break
        ;;
    esac
  done
  COMPREPLY=()

  # The value of an option.
  case $prev in
    --order)
      mapfile -t COMPREPLY < <(compgen -W "likely search" -- "$cur")
      return
      ;;
    --word-breaks)
      mapfile -t COMPREPLY < <(compgen -W "auto kept none" -- "$cur")
      return
      ;;
    -f | --file | --model | --words | --contractions)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    --wordnet | --sentence-model)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    -n | --top | -s | --skip | -k | --known | -t | --time-limit | -j | --jobs | --seed | -p | --port | --host)
      return
      ;;
  esac

  local options
  case $command in
    "")
      if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
      else
        mapfile -t COMPREPLY < <(compgen -W "solve encrypt serve fetch-model help" -- "$cur")
      fi
      return
      ;;
    help)
      if ((COMP_CWORD == at + 1)); then
        mapfile -t COMPREPLY < <(compgen -W "solve encrypt serve fetch-model" -- "$cur")
      fi
      return
      ;;
    solve)
      options="--help --file --top --order --word-breaks --skip --known --time-limit --json
        --show-key --jobs --model --wordnet --no-wordnet --words --contractions --sentence-model
        --no-sentence-model"
      ;;
    encrypt) options="--help --seed --json" ;;
    serve)
      options="--help --port --host --model --wordnet --no-wordnet --words --contractions
        --sentence-model --no-sentence-model"
      ;;
    fetch-model) options="--help" ;;
  esac
  # Cryptograms and sentences are the user's own: nothing to offer.
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  fi
}

complete -F _quillenbrooke quillenbrooke

# bash completion for mirrow-inbox: its subcommands, their options,
# directories or files where an option takes one, and the pending notes' row
# ids for show and rm.
_mirrow_inbox() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local command='' i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -*) ;;
      *) command=${COMP_WORDS[i]}; break ;;
    esac
  done
  case $prev in
    --to)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return ;;
    --jsonl)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
  esac
  local words
  case $command in
    '') words='status init pause resume disable enable list show rm drain autodrain watch -q --quiet --help --version' ;;
    show | rm)
      words='--json -q --help'
      # The row ids of the pending notes, as `list` shows them.
      [[ $cur == -* ]] || words=$(mirrow-inbox list 2>/dev/null | cut -f1) ;;
    status | list | watch) words='--json -q --help' ;;
    drain) words='--to --jsonl --follow --json -q --help' ;;
    autodrain)
      case ${COMP_WORDS[COMP_CWORD - 1]} in
        autodrain) words='on off' ;;
        on) words='--to' ;;
        *) words='--help' ;;
      esac ;;
    *) words='-q --help' ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
}
complete -F _mirrow_inbox mirrow-inbox

# fish completion for mirrow-inbox: its subcommands, their options,
# directories or files where an option takes one, and the pending notes' row
# ids for show and rm.
set -l commands status init pause resume disable enable list show rm drain autodrain watch

complete -c mirrow-inbox -f
complete -c mirrow-inbox -l help -d 'Print the help and exit'
complete -c mirrow-inbox -s q -l quiet -d 'Print nothing but errors'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version and exit'

complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a status -d 'Show the shared directory, the switches and what is pending'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a init -d 'Create the shared directory when it is missing'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a pause -d 'Make the server refuse saves'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a resume -d 'Let a paused server save again'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a disable -d 'Make the server refuse every tool call'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a enable -d 'Let a disabled server take tool calls again'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a list -d 'List the pending notes, oldest first'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a show -d 'Print one pending note'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a rm -d 'Remove one pending note from the inbox'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a drain -d 'Move every pending note out of the inbox'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a autodrain -d 'Move each saved note into a notes folder by itself, or stop'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a watch -d 'Print each note as the assistant saves it'

complete -c mirrow-inbox -n '__fish_seen_subcommand_from status list show watch' -l json -d 'Print JSON, for scripts'
complete -c mirrow-inbox -n '__fish_seen_subcommand_from show rm' -a '(mirrow-inbox list 2>/dev/null | string split -f1 \t | string match -rv "^\$")' -d 'Pending note'
complete -c mirrow-inbox -n '__fish_seen_subcommand_from drain' -l follow -d 'Keep running: drain again after each save'
complete -c mirrow-inbox -n '__fish_seen_subcommand_from drain' -l json -d 'Print one JSON object per drain'
complete -c mirrow-inbox -n '__fish_seen_subcommand_from autodrain; and not __fish_seen_subcommand_from on off' -a on -d 'Drain into DIR after every save'
complete -c mirrow-inbox -n '__fish_seen_subcommand_from autodrain; and not __fish_seen_subcommand_from on off' -a off -d 'Stop draining by itself'
complete -c mirrow-inbox -n '__fish_seen_subcommand_from on' -l to -r -a '(__fish_complete_directories)' -d 'The notes folder'
complete -c mirrow-inbox -n '__fish_seen_subcommand_from drain' -l to -r -a '(__fish_complete_directories)' -d 'Write one Markdown file per note into DIR'
complete -c mirrow-inbox -n '__fish_seen_subcommand_from drain' -l jsonl -r -F -d 'Append the rows verbatim to FILE'

# fish completion for mirrow-inbox: its subcommands, their options, and
# directories or files where an option takes one.
set -l commands status init pause resume disable enable list drain watch

complete -c mirrow-inbox -f
complete -c mirrow-inbox -l help -d 'Print the help and exit'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version and exit'

complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a status -d 'Show the shared directory, the switches and what is pending'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a init -d 'Create the shared directory when it is missing'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a pause -d 'Make the server refuse saves'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a resume -d 'Let a paused server save again'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a disable -d 'Make the server refuse every tool call'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a enable -d 'Let a disabled server take tool calls again'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a list -d 'List the pending notes, oldest first'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a drain -d 'Move every pending note out of the inbox'
complete -c mirrow-inbox -n "not __fish_seen_subcommand_from $commands" -a watch -d 'Print each note as the assistant saves it'

complete -c mirrow-inbox -n '__fish_seen_subcommand_from status list watch' -l json -d 'Print JSON, for scripts'
complete -c mirrow-inbox -n '__fish_seen_subcommand_from drain' -l to -r -a '(__fish_complete_directories)' -d 'Write one Markdown file per note into DIR'
complete -c mirrow-inbox -n '__fish_seen_subcommand_from drain' -l jsonl -r -F -d 'Append the rows verbatim to FILE'

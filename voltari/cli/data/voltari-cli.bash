# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for voltari-cli: its commands, each command's options, and
# file names by the extension each argument takes (.MAS logs, workbooks, PDF).

_voltari_cli_files()
{
    # $1: the extensions, such as "xls xlsx csv". Case does not matter, so
    # LOG.MAS and log.mas are both offered; folders too, to walk into.
    local IFS=$'\n' f extension
    local -a found=()
    for f in $(compgen -f -- "$cur"); do
        extension=${f##*.}
        if [[ -d $f ]] || [[ $f == *.* && " $1 " == *" ${extension,,} "* ]]; then
            found+=("$f")
        fi
    done
    COMPREPLY=("${found[@]}")
    compopt -o filenames 2>/dev/null
}

_voltari_cli()
{
    # Plain COMP_WORDS, so that it needs nothing from the bash-completion package.
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local cword=$COMP_CWORD
    local -a words=("${COMP_WORDS[@]}")

    local commands="dump stats export print record publish-waiting collect follow simulate"
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    local command=${words[1]}
    # Option arguments first.
    case $prev in
        --port)
            COMPREPLY=($(compgen -W "$(printf 'COM%d ' {1..16})" -- "$cur")
                $(compgen -f -- "${cur:-/dev/tty}"))
            return
            ;;
        --ports)
            COMPREPLY=($(compgen -f -- "${cur:-/dev/tty}"))
            return
            ;;
        --device | --ca | --password-file | --influx-password-file)
            COMPREPLY=($(compgen -f -- "$cur"))
            compopt -o filenames 2>/dev/null
            return
            ;;
        --count | --seconds | --wait | --baud | --chunk | --pages | --publish | --name | --prefix | --client-id | --influx | \
            --every | --low | --high)
            return
            ;;
        --start-above | --start-below | --stop-above | --stop-below | --hold | --pre | --at | --until | --every)
            return
            ;;
        --keep)
            COMPREPLY=($(compgen -W "first mean" -- "$cur"))
            return
            ;;
    esac

    # Which positional argument this is, not counting options and their values.
    local i position=0
    for ((i = 2; i < cword; i++)); do
        case ${words[i]} in
            --port | --ports | --device | --count | --seconds | --wait | --baud | --chunk | --pages | \
                --start-above | --start-below | --stop-above | --stop-below | --hold | --pre | \
                --at | --until | --every | --keep | \
                --publish | --name | --prefix | --ca | --password-file | --client-id | --influx | \
                --influx-password-file | --every | --low | --high) ((i++)) ;;
            -*) ;;
            *) ((position++)) ;;
        esac
    done

    local options="--help"
    case $command in
        stats) options+=" --every --low --high" ;;
        export) options+=" --iso --every --low --high" ;;
        print) options+=" --list --graph --pages" ;;
        record) options+=" --port --ports --count --seconds --append --overwrite --publish --name
            --prefix --ca --password-file --home-assistant --wait --start-above --start-below --at --pre
            --stop-above --stop-below --until --hold --every --keep
            --low --high --alarm-hold --on-alarm" ;;
        publish-waiting) options+=" --prefix --ca --password-file --seconds" ;;
        collect) options+=" --prefix --client-id --ca --password-file --influx --influx-password-file" ;;
        follow) options+=" --prefix --count --seconds --append --overwrite --ca --password-file" ;;
        simulate) options+=" --device --fast --baud --chunk" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    case $command:$position in
        dump:0 | stats:0 | export:0 | print:0 | record:0) _voltari_cli_files "mas" ;;
        export:1) _voltari_cli_files "xls xlsx csv" ;;
        print:1) _voltari_cli_files "pdf" ;;
        simulate:0) COMPREPLY=($(compgen -W "steady faults sparse short" -- "$cur")) ;;
        collect:0 | follow:0 | publish-waiting:0) COMPREPLY=($(compgen -W "mqtt:// mqtts://" -- "$cur")) ;;
        follow:2) _voltari_cli_files "mas" ;;
        collect:1)
            COMPREPLY=($(compgen -d -- "$cur"))
            compopt -o filenames 2>/dev/null
            ;;
    esac
} &&
    complete -F _voltari_cli voltari-cli

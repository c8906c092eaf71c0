# bash completion for qvatool                                      -*- shell-script -*-
#
# Completes the commands, each command's options, the values of --format, the index lists'
# "all", archives (*.qva) and folders as file arguments (and pack's JSON), and project files
# (*.qvaproj). The lists below are those of `qvatool --help` and `qvatool COMMAND --help`: the
# test qvatool_docs fails when they part. Works with the bash-completion package and without it.
# shellcheck disable=SC2207  # the words compgen prints hold no blanks

# Files of the extension $1, and folders.
_qvatool_files() {
    if declare -F _filedir >/dev/null; then
        _filedir "$1"
    else
        local IFS=$'\n'
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -X "!*.$1" -- "$cur") $(compgen -d -- "$cur"))
    fi
}

_qvatool() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion -s || return
    else
        # Without bash-completion, "--format=tga" arrives as three words: --format, =, tga.
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${words[cword]}
        prev=${words[cword - 1]}
        if [[ $cur == = ]]; then
            cur=""
        elif [[ $prev == = ]]; then
            prev=${words[cword - 2]}
        fi
    fi

    local commands="info images frames export compose sheet anim pack"
    local global_options="-h --help --version"
    local -A options=(
        [info]="--json -h --help --version"
        [images]="--json -h --help --version"
        [frames]="--json -h --help --version"
        [export]="-f --format -i --images -F --frames --background --tint --canvas --stored-colours --png-level --data -j --jobs -q --quiet --max-pixels --max-memory --max-output -h --help --version"
        [compose]="-f --format --layer --project --per-layer --background --stored-colours -j --jobs -q --quiet --max-pixels --max-memory --max-output -h --help --version"
        [sheet]="-i --images -F --frames --canvas --padding --layout --max-size --power-of-two --square --extrude --border --trim --dedupe --engine --names --fps --layer --project --stored-colours --png-level -j --jobs -q --quiet --max-pixels --max-memory --max-output -h --help --version"
        [anim]="-f --format --fps --layer --project --stored-colours -j --jobs -q --quiet --max-pixels --max-memory --max-output -h --help --version"
        [pack]="--append --drop-missing --format --canvas --stored-colours --key --dry-run -j --jobs -q --quiet --max-pixels --max-memory --max-output -h --help --version"
    )
    local formats="bmp tga png"

    local command="" i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} != -* ]]; then
            command=${words[i]}
            break
        fi
    done

    case $prev in
        --append | --format)
            # pack's IMAGE=FILE.png and IMAGE=CODE start with an image index: nothing to offer.
            if [[ $command == pack ]]; then return; fi
            ;;&
        -f | --format)
            if [[ $command == anim ]]; then formats="webp gif apng"; fi
            COMPREPLY=($(compgen -W "$formats" -- "$cur"))
            return
            ;;
        --canvas)
            COMPREPLY=($(compgen -W "frame image" -- "$cur"))
            return
            ;;
        --layout)
            COMPREPLY=($(compgen -W "rows packed" -- "$cur"))
            return
            ;;
        --engine)
            COMPREPLY=($(compgen -W "godot atlas" -- "$cur"))
            return
            ;;
        --names)
            COMPREPLY=($(compgen -W "index frame" -- "$cur"))
            return
            ;;
        --png-level)
            COMPREPLY=($(compgen -W "fast default small" -- "$cur"))
            return
            ;;
        --key)
            COMPREPLY=($(compgen -W "opaque transparent" -- "$cur"))
            return
            ;;
        --data)
            _qvatool_files json
            return
            ;;
        -i | --images | -F | --frames)
            COMPREPLY=($(compgen -W "all" -- "$cur"))
            return
            ;;
        --background | --tint | -j | --jobs | --padding | --max-size | --extrude | --border | --fps | --max-pixels | --max-memory | --max-output | :)
            # A colour, a number, or the image list after a layer's archive: nothing to offer.
            return
            ;;
        --project)
            _qvatool_files qvaproj
            return
            ;;
        --layer)
            # ARCHIVE:IMAGES[:FRAMES][@RRGGBB]: the archive comes first, and the colon right after it.
            _qvatool_files qva
            compopt -o nospace 2>/dev/null
            return
            ;;
    esac

    if [[ -n $command && -z ${options[$command]+set} ]]; then return; fi

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$global_options" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
    elif [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "${options[$command]}" -- "$cur"))
    elif [[ $command == frames ]]; then
        # ARCHIVE IMAGE: only the first argument is a file.
        local arguments=0
        for ((i = i + 1; i < cword; i++)); do [[ ${words[i]} == -* ]] || ((arguments++)); done
        if ((arguments == 0)); then _qvatool_files qva; fi
    elif [[ $command == pack ]]; then
        # BASE.qva [EDITS] OUT.qva: archives, and the JSON of the edits.
        _qvatool_files json
        local json=("${COMPREPLY[@]}")
        _qvatool_files qva
        COMPREPLY+=("${json[@]}")
    else
        _qvatool_files qva
    fi
}
complete -F _qvatool qvatool

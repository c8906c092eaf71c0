#!/bin/bash
# check_docs.sh QVATOOL SOURCE_DIR: the bash completion (data/qvatool.bash) and the man pages
# (man/qvatool*.1.in) against what `qvatool --help` and `qvatool COMMAND --help` say: the same
# commands, the same options with the same value names, the formats of --format, and file
# arguments completed as archives. The completion runs once as bash-completion loads it and
# once without bash-completion. Prints each difference and fails on any.
set -u
QVATOOL="$(realpath "$1")"
SOURCE_DIR="$(realpath "$2")"
COMPLETION="$SOURCE_DIR/data/qvatool.bash"
MAN="$SOURCE_DIR/man"
failures=0

differs() {  # what, expected lines, actual lines
    if [[ "$2" != "$3" ]]; then
        echo "qvatool_docs: $1 differ from --help:"
        diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed -n 's/^</  only in --help:/p; s/^>/  only here:    /p'
        ((failures++))
    fi
}

# ---- What the help texts say

section() {  # the lines under the heading $1 up to the next blank line
    awk -v heading="$1" '$0 == heading { on = 1; next } on && /^$/ { exit } on'
}
help_commands() {
    "$QVATOOL" --help | section "Commands:" | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' | sort
}
# One line per option: its names and its value's name, such as "-f --format FORMAT".
help_options() {
    "$QVATOOL" "$@" --help | section "Options:" |
        sed -nE 's/^ {2,6}((-[A-Za-z]), )?(--[a-z][a-z-]*)( ([A-Z]+))?( .*)?$/\2 \3 \5/p' | sed -E 's/^ +//; s/ +$//; s/ +/ /g' | sort
}
option_names() { tr ' ' '\n' | grep -- '^-' | sort; }
value_names() { awk '{ value = ($NF ~ /^-/) ? "" : $NF; for (i = 1; i <= NF; i++) if ($i ~ /^-/) print $i, value }'; }
help_formats() {  # "file type: bmp, tga or png (default bmp)"
    "$QVATOOL" export --help | sed -n 's/.*--format FORMAT *file type: \([^(]*\).*/\1/p' | tr ' ,' '\n' |
        grep -vx -e '' -e or | sort
}

# ---- What the man pages say

# The tag lines of the .TP paragraphs of section $2 of page $1, in plain text.
man_tags() {
    awk -v name="$2" '/^\.SH / { on = ($2 == name) } on && tag { print; tag = 0 } on && /^\.TP/ { tag = 1 }' "$1" |
        sed -e 's/\\f[BIR]//g' -e 's/\\-/-/g' -e 's/^\.[BI]R* //' -e 's/"//g' -e 's/,//g'
}
man_options() {  # one line per option, as help_options
    man_tags "$1" OPTIONS | awk '{ short = ""; long = ""; value = ""
        for (i = 1; i <= NF; i++) if ($i ~ /^--/) long = $i; else if ($i ~ /^-/) short = $i; else value = $i
        print short, long, value }' | sed -E 's/^ +//; s/ +$//; s/ +/ /g' | sort
}

# ---- What the completion offers

run_completion() {  # WITH_BASH_COMPLETION, then the words of the command line, the last being completed
    local with="$1"
    shift
    bash --norc --noprofile -c '
        if [[ $1 == yes ]]; then source /usr/share/bash-completion/bash_completion; fi
        source "$2"
        shift 2
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        _qvatool qvatool "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        if ((${#COMPREPLY[@]})); then printf "%s\n" "${COMPREPLY[@]}"; fi' check "$with" "$COMPLETION" "$@" | sort -u
}

# ---- The checks

commands="$(help_commands)"
[[ -n "$commands" ]] || { echo "qvatool_docs: no commands found in qvatool --help"; exit 1; }

# Man pages.
differs "qvatool.1's COMMANDS" "$commands" "$(man_tags "$MAN/qvatool.1.in" COMMANDS | awk '{ print $1 }' | sort)"
differs "qvatool.1's OPTIONS" "$(help_options)" "$(man_options "$MAN/qvatool.1.in")"
for command in $commands; do
    page="$MAN/qvatool-$command.1.in"
    if [[ -f "$page" ]]; then
        differs "qvatool-$command.1's OPTIONS" "$(help_options "$command")" "$(man_options "$page")"
    else
        echo "qvatool_docs: no man page man/qvatool-$command.1.in"
        ((failures++))
    fi
done

# The completion, in a folder with an archive, another file and a subfolder.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" && touch walk.qva notes.txt && mkdir sprites
modes="no"
if [[ -f /usr/share/bash-completion/bash_completion ]]; then modes="yes no"; fi
for with in $modes; do
    mode="completion (bash-completion loaded: $with):"
    differs "$mode commands" "$commands" "$(run_completion "$with" qvatool '')"
    differs "$mode global options" "$(help_options | option_names)" "$(run_completion "$with" qvatool -)"
    differs "$mode formats of --format" "$(help_formats)" "$(run_completion "$with" qvatool export --format '')"
    for command in $commands; do
        differs "$mode options of $command" "$(help_options "$command" | option_names)" \
            "$(run_completion "$with" qvatool "$command" -)"
        # After an option that takes a value, files and folders are offered only when the value
        # is a file or starts with one.
        help_options "$command" | value_names | while read -r option value; do
            [[ -n "$value" ]] || continue
            offered="$(run_completion "$with" qvatool "$command" "$option" '')"
            wants_files=no
            if [[ "$value" == FILE || "$value" == LAYER ]]; then wants_files=yes; fi
            offers_files=no
            if [[ "$offered" == *sprites* ]]; then offers_files=yes; fi
            if [[ $wants_files != "$offers_files" ]]; then
                echo "qvatool_docs: $mode after $command $option $value it offers: ${offered//$'\n'/ }"
                exit 1
            fi
        done || ((failures++))
    done
    differs "$mode file arguments" "$(printf '%s\n' sprites walk.qva)" "$(run_completion "$with" qvatool export -q '')"
    differs "$mode the archive of frames" "$(printf '%s\n' sprites walk.qva)" "$(run_completion "$with" qvatool frames '')"
    differs "$mode an image index" "" "$(run_completion "$with" qvatool frames walk.qva '')"
done

if ((failures)); then
    echo "qvatool_docs: $failures difference(s): bring data/qvatool.bash and man/qvatool*.1.in in line with --help"
    exit 1
fi
echo "qvatool_docs: completion and man pages agree with --help ($(echo "$commands" | wc -w) commands)"

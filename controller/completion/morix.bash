# bash completion of morix: its commands, each command's options and the values they take, macro
# files, and after a macro file the names of its macros. Installed as
# share/bash-completion/completions/morix, which bash-completion loads the first time morix is
# completed; it also works sourced on its own.
#
# What a command takes is read from the program's own help (morix COMMAND --help), so that the
# completion knows what the program knows: the operands from the usage line (FILE, NAME, TOFILE,
# TEXTFILE, COMMAND, or words to choose from such as on|off), the options from every --NAME the
# help names, and an option's value from "--opt VALUE" or "--opt a|b|c".

# _morix_describe PROGRAM [COMMAND]: one fact a line:
#   operand KIND            each operand of the usage line, in order (a|b: one of the words)
#   option --NAME           an option without a value
#   value --NAME WHAT       an option with a value; WHAT is a placeholder (NAME, KEY) or a|b|c
#   short -X --NAME         the short form of an option
_morix_describe() {
  local help
  if [[ -n ${2-} ]]; then help=$("$1" "$2" --help 2>/dev/null); else help=$("$1" --help 2>/dev/null); fi
  awk '
    NR == 1 {
      line = $0
      sub(/^usage: morix */, "", line)
      # The groups of options go; an optional operand ([NAME]) stays.
      while (match(line, /\[[^][]*-[^][]*\]/)) line = substr(line, 1, RSTART - 1) substr(line, RSTART + RLENGTH)
      n = split(line, w, " ")
      for (i = 1; i <= n; i++) {
        gsub(/[][]/, "", w[i])
        if (w[i] ~ /^[A-Z]+$/ && w[i] != "OPTIONS" && w[i] != "ARGS") print "operand " w[i]
        # An operand of a few words to choose from: on|off.
        else if (w[i] ~ /^[a-z0-9]+(\|[a-z0-9]+)+$/) print "operand " w[i]
      }
    }
    {
      s = $0
      while (match(s, /-[a-zA-Z], --[a-z][a-z-]*/)) {
        split(substr(s, RSTART, RLENGTH), p, ", ")
        short[p[2]] = p[1]
        s = substr(s, RSTART + RLENGTH)
      }
      s = $0
      while (match(s, /--[a-z][a-z-]*( [A-Z]+| [a-z0-9]+(\|[a-z0-9]+)+)?/)) {
        split(substr(s, RSTART, RLENGTH), p, " ")
        s = substr(s, RSTART + RLENGTH)
        seen[p[1]] = 1
        if (p[2] != "" && (!(p[1] in value) || p[2] ~ /\|/)) value[p[1]] = p[2]
      }
    }
    END {
      seen["--help"] = 1
      short["--help"] = "-h"
      for (o in seen) {
        if (o in value) print "value " o " " value[o]; else print "option " o
        if (o in short) print "short " short[o] " " o
      }
    }' <<<"$help"
}

# _morix_macros PROGRAM FILE FIELD: a field of the macros of FILE as morix ls gives it to scripts
# (6: the application, 9: the name), each once; names written with escapes are left out.
_morix_macros() {
  "$1" ls --format tsv -- "$2" 2>/dev/null |
    awk -F '\t' -v field="$3" 'NR > 1 && $2 == "MACRO" && $field != "" && index($field, "\\") == 0 && !seen[$field]++ { print $field }'
}

# Adds to COMPREPLY the lines of $1 that begin with $2.
_morix_add_matches() {
  local line
  while IFS= read -r line; do
    [[ -n $line && $line == "$2"* ]] && COMPREPLY+=("$line")
  done <<<"$1"
}

# Files (of the pattern, and folders) for the word cur; hidden ones only when cur names them.
_morix_files() {
  local cur=$1 pattern=$2 found
  compopt -o filenames 2>/dev/null
  if [[ -n $pattern ]]; then
    found=$(compgen -f -X "!$pattern" -- "$cur"; compgen -d -- "$cur")
  else
    found=$(compgen -f -- "$cur")
  fi
  [[ ${cur##*/} != .* ]] && found=$(grep -v '\(^\|/\)\.[^/]*$' <<<"$found")
  _morix_add_matches "$found" "$cur"
}

_morix() {
  COMPREPLY=()
  local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]}
  local -a words=("${COMP_WORDS[@]:0:COMP_CWORD}")
  # --opt=value: bash may have split it at the '='.
  local value_of=""
  if [[ $cur == "=" && ${words[-1]} == --* ]]; then
    value_of=${words[-1]}
    cur=""
  elif [[ ${words[-1]} == "=" && ${words[-2]} == --* ]]; then
    value_of=${words[-2]}
  fi
  local value_prefix=""
  if [[ $cur == --*=* && -z $value_of ]]; then
    # Not split (COMP_WORDBREAKS without '='): the completions keep "--opt=" before the value.
    value_of=${cur%%=*}
    value_prefix=$value_of=
    cur=${cur#*=}
  fi

  # The command: the first word that is no option of morix itself.
  local i command="" start=1
  for ((i = 1; i < ${#words[@]}; i++)); do
    # After "--" the next word is the command, whatever it looks like.
    [[ ${words[i]} == "--" ]] && ((++i >= ${#words[@]})) && break
    [[ ${words[i]} == -* && ${words[i - 1]} != "--" ]] && continue
    command=${words[i]}
    start=$((i + 1))
    break
  done
  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      _morix_add_matches $'--version\n--help\n-V\n-h' "$cur"
    else
      _morix_add_matches "$("$program" --help 2>/dev/null | sed -n '/^Commands:/,/^[^ ]/s/^  \([a-z][a-z]*\) .*/\1/p')" "$cur"
    fi
    return 0
  fi

  local description
  description=$(_morix_describe "$program" "$command")
  local -a operands=() values=()
  local kind name what
  while read -r kind name what; do
    case $kind in
      operand) operands+=("$name") ;;
      value) values+=("$name=$what") ;;
      short) [[ $description == *"value $what "* ]] && values+=("$name=$(sed -n "s/^value $what //p" <<<"$description")") ;;
    esac
  done <<<"$description"
  # What an option takes, or "" when it takes nothing.
  _morix_value() {
    local v
    for v in "${values[@]}"; do [[ ${v%%=*} == "$1" ]] && { printf '%s' "${v#*=}"; return; }; done
  }

  # The operands given so far, the values of options skipped.
  local -a given=()
  local options_end=0 word
  for ((i = start; i < ${#words[@]}; i++)); do
    word=${words[i]}
    if ((options_end)) || [[ $word != -* || $word == "-" ]]; then
      given+=("$word")
    elif [[ $word == "--" ]]; then
      options_end=1
    elif [[ $word != *=* && -n $(_morix_value "$word") ]]; then
      # Its value is the next word, or the one after a '=' that bash split off.
      [[ ${words[i + 1]-} == "=" ]] && ((i++))
      ((i++))
    fi
  done

  local file=""
  ((${#given[@]})) && file=${given[0]}
  file=${file/#\~/$HOME}
  if [[ -z $value_of && ${#words[@]} -gt $start ]]; then
    local previous=${words[-1]}
    [[ $previous == -* && $previous != *=* && -n $(_morix_value "$previous") ]] && value_of=$previous
  fi
  if [[ -n $value_of ]]; then
    what=$(_morix_value "$value_of")
    case $what in
      *\|*) _morix_add_matches "$(tr '|' '\n' <<<"$what")" "$cur" ;;
      TEXTFILE) _morix_files "$cur" "" ;;
      NAME)
        if [[ $value_of == --appl || $value_of == --of-appl ]] && [[ -f $file ]]; then
          _morix_add_matches "$(_morix_macros "$program" "$file" 6)" "$cur"
        fi
        ;;
    esac
    [[ -n $value_prefix ]] && COMPREPLY=("${COMPREPLY[@]/#/$value_prefix}")
    return 0
  fi
  if [[ $cur == -* && $options_end == 0 ]]; then
    _morix_add_matches "$(sed -n 's/^\(option\|value\) \(--[a-z-]*\).*/\2/p' <<<"$description")" "$cur"
    return 0
  fi
  case ${operands[${#given[@]}]-} in
    *\|*) _morix_add_matches "$(tr '|' '\n' <<<"${operands[${#given[@]}]}")" "$cur" ;;
    FILE | TOFILE) _morix_files "$cur" '*.mxm' ;;
    TEXTFILE) _morix_files "$cur" "" ;;
    NAME)
      if [[ -f $file ]]; then
        compopt -o filenames 2>/dev/null
        _morix_add_matches "$(_morix_macros "$program" "$file" 9)" "$cur"
      fi
      ;;
    COMMAND) _morix_add_matches "$("$program" --help 2>/dev/null | sed -n '/^Commands:/,/^[^ ]/s/^  \([a-z][a-z]*\) .*/\1/p')" "$cur" ;;
  esac
  return 0
}

complete -F _morix morix

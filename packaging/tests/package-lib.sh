# shellcheck shell=bash
# Shared by the package tests: sourced, not run.

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

apt_options=(-y -q -o DPkg::Lock::Timeout=600)

# build_packages BUILD_DIR OUT_DIR: writes both .debs of a built tree to OUT_DIR.
build_packages() {
    cpack -G DEB --config "$1/CPackConfig.cmake" -B "$2" >"$2.log" 2>&1 ||
        { cat "$2.log"; fail "cpack"; }
}

# The one .deb of PACKAGE in DIR.
deb_of() {
    local found=("$2/$1"_*.deb)
    if [ ${#found[@]} -ne 1 ] || [ ! -f "${found[0]}" ]; then
        fail "no single $1 package in $2"
    fi
    echo "${found[0]}"
}

is_installed() {
    dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null | grep -q '^installed$'
}

installed_packages() {
    dpkg-query -W -f='${binary:Package} ${db:Status-Status}\n' |
        awk '$2 == "installed" {print $1}' | sort
}

# apt_install DEB LOG: installs a .deb and what it depends on.
apt_install() {
    if ! DEBIAN_FRONTEND=noninteractive apt-get install "${apt_options[@]}" "$1" >"$2" 2>&1; then
        # A machine that never fetched the package lists cannot resolve anything.
        DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null
        DEBIAN_FRONTEND=noninteractive apt-get install "${apt_options[@]}" "$1" >"$2" 2>&1 ||
            { cat "$2"; fail "apt-get install $1"; }
    fi
}

apt_purge() {
    DEBIAN_FRONTEND=noninteractive apt-get purge "${apt_options[@]}" "$@" >/dev/null
}

# purge_brought BEFORE_LIST: purges what apt installed automatically since the
# list was taken, so that the machine is left as it was.
purge_brought() {
    local brought
    brought=$(comm -13 "$1" <(installed_packages) | grep -Fxf <(apt-mark showauto) || true)
    if [ -n "$brought" ]; then
        # shellcheck disable=SC2086
        apt_purge $brought
    fi
}

# run_unit_by_hand UNIT ROOT WORK
# Runs the ExecStartPre and ExecStart command lines of a service unit the way
# systemd would, short of its sandbox (no systemd runs here): %S and %L lead
# to state and log folders under WORK owned by the service's user (nobody when
# run as root), ${NAME} takes the unit's Environment= values, and programs
# are looked up under ROOT. The port is set to 0, as a drop-in would, so the
# service picks a free one. Checks that the service answers its endpoint page
# and logs the request, ends it with SIGTERM, and that a restart keeps the
# data.
run_unit_by_hand() {
    local unit=$1 root=$2 work=$3
    local -A env=()
    local -a pre=() start=()
    local line value state_name="" logs_name=""
    while IFS= read -r line; do
        case "$line" in
        Environment=*)
            value=${line#Environment=}
            [[ "$value" =~ ^[A-Z_]+=[^[:space:]\"\']*$ ]] ||
                fail "unit: cannot read '$line' (one NAME=VALUE without quotes per line)"
            env[${value%%=*}]=${value#*=}
            ;;
        ExecStartPre=*) pre+=("${line#ExecStartPre=}") ;;
        ExecStart=*) start+=("${line#ExecStart=}") ;;
        StateDirectory=*) state_name=${line#StateDirectory=} ;;
        LogsDirectory=*) logs_name=${line#LogsDirectory=} ;;
        esac
    done <"$unit"
    [ ${#start[@]} -eq 1 ] || fail "unit: ${#start[@]} ExecStart= lines, not one"
    if [ -z "$state_name" ] || [ -z "$logs_name" ]; then
        fail "unit: no StateDirectory= or LogsDirectory="
    fi

    local state="$work/state" logs="$work/logs" user
    user=$(id -un)
    [ "$(id -u)" -eq 0 ] && user=nobody
    mkdir -p "$state/$state_name" "$logs/$logs_name"
    chmod 0755 "$work" "$state" "$logs"
    chmod 0700 "$state/$state_name" "$logs/$logs_name"
    chown "$user:" "$state/$state_name" "$logs/$logs_name"
    env[HALVECOR_SIGNAL_PORT]=0

    # expand_words COMMAND_LINE: fills the array "words".
    local -a words
    expand_words() {
        local word name
        [[ "$1" =~ [\"\'\\] ]] && fail "unit: cannot read quoting in '$1'"
        [[ "$1" =~ ^[-@:+!] ]] && fail "unit: cannot read the prefix of '$1'"
        read -ra words <<<"$1"
        for i in "${!words[@]}"; do
            word=${words[i]}
            if [[ "$word" =~ ^\$\{([A-Za-z_]+)\}$ ]]; then
                name=${BASH_REMATCH[1]}
                [ -n "${env[$name]+set}" ] || fail "unit: \${$name} is not set by an Environment= line"
                word=${env[$name]}
            fi
            word=${word//%S/$state}
            word=${word//%L/$logs}
            [[ "$word" =~ [%$] ]] && fail "unit: cannot expand '$word'"
            words[i]=$word
        done
        words[0]=$root${words[0]}
    }
    local -a as_service=()
    [ "$(id -u)" -eq 0 ] &&
        as_service=(setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs)

    local command
    run_pre() {
        for command in "${pre[@]}"; do
            expand_words "$command"
            echo "ExecStartPre: ${words[*]}"
            (umask 0077 && exec "${as_service[@]}" "${words[@]}") ||
                fail "ExecStartPre failed: $command"
        done
    }
    run_pre

    expand_words "${start[0]}"
    echo "ExecStart: ${words[*]}"
    (umask 0077 && exec "${as_service[@]}" "${words[@]}") >"$work/serve.out" 2>"$work/serve.err" &
    local pid=$! address="" waited
    for ((waited = 0; waited < 600; waited++)); do
        address=$(sed -n 's/^listening on \([0-9.]*:[0-9]*\)$/\1/p' "$work/serve.out")
        [ -n "$address" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$address" ] || { cat "$work/serve.err"; fail "the service did not start listening"; }
    echo "the service listens on $address"

    local reply
    reply=$(
        exec 3<>"/dev/tcp/${address%:*}/${address#*:}"
        printf 'GET /soap/halvecor.php HTTP/1.0\r\nHost: %s\r\n\r\n' "$address" >&3
        timeout 30 cat <&3
    ) || true
    kill -TERM "$pid" 2>/dev/null || true
    for ((waited = 0; waited < 300; waited++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "the service did not end on SIGTERM"; }
    wait "$pid" || true
    [[ "$reply" == "HTTP/1."?" 200"* ]] || fail "the endpoint page did not come: ${reply:0:200}"
    [ -n "$(find "$logs/$logs_name" -type f -size +0)" ] || fail "the request was not logged"

    # A restart runs ExecStartPre again on the same database: it must succeed
    # and keep what is there.
    local program=$root${start[0]%% *} db=${env[HALVECOR_SIGNAL_DB]:?}
    db=${db//%S/$state}
    (exec "${as_service[@]}" "$program" admin --db "$db" publish "kept across a restart") >/dev/null ||
        fail "cannot publish to the service's database"
    run_pre
    local signals
    signals=$(exec "${as_service[@]}" "$program" admin --db "$db" list-signals) ||
        fail "cannot list the signals of the service's database"
    [[ "$signals" == *"kept across a restart"* ]] || fail "the signal published before a restart is gone"
}

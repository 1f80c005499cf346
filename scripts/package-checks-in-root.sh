#!/usr/bin/env bash
# Runs inside the fresh Debian root that test-package.sh makes: install, use as a user, remove.
# Usage: package-checks-in-root.sh PACKAGE.deb
set -euo pipefail
deb=$1
user=shopkeeper
home=/home/$user
export DEBIAN_FRONTEND=noninteractive

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
# setpriv and env exec the command in place, so a background job started with "${user_command[@]}"
# has the command itself as $!.
user_command=(setpriv --reuid="$user" --regid="$user" --init-groups env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8)
as_user() {
    "${user_command[@]}" "$@"
}
program=""
printer=""
stop_started() {
    for pid in $program $printer; do
        kill -KILL "$pid" 2>/dev/null || true
    done
}
trap stop_started EXIT

echo "== apt-get install $deb"
apt-get update -q >/dev/null
# Recommends left out: the dependencies alone must make it work.
apt-get install -y -q --no-install-recommends "$deb" >/tmp/install.log 2>&1 || { cat /tmp/install.log; fail "install"; }
echo "installed with $(grep -c '^Setting up' /tmp/install.log) packages from the distribution"
dpkg -L quellomandrite | sort >/tmp/package-files
for f in /usr/bin/quellomandrite /usr/bin/quellomandrite-cli \
    /usr/share/applications/org.quellomandrite.Quellomandrite.desktop \
    /usr/share/metainfo/org.quellomandrite.Quellomandrite.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/org.quellomandrite.Quellomandrite.svg \
    /usr/share/icons/hicolor/48x48/apps/org.quellomandrite.Quellomandrite.png \
    /usr/share/man/man1/quellomandrite-cli.1.gz /usr/share/man/man1/quellomandrite.1.gz \
    /usr/share/bash-completion/completions/quellomandrite-cli \
    /usr/share/quellomandrite/samples/corner-bakery.png /usr/share/quellomandrite/samples/BAKERY.DAT \
    /usr/lib/systemd/user/quellomandrite-printer.service; do
    [ -e "$f" ] || fail "$f is not installed"
done
echo "installed: $(grep -c . /tmp/package-files) paths"

# The completion is tried with bash-completion, as users have it.
apt-get install -y -q --no-install-recommends bash-completion >/dev/null

# From here on nothing under /usr may change.
find /usr -xdev -printf '%p %s %T@ %m\n' | sort >/tmp/usr-before

mkdir "$home"
useradd --home-dir "$home" --no-create-home --shell /bin/bash "$user"
chown "$user:" "$home"
chmod 700 "$home"

echo "== quellomandrite-cli convert as $user"
name=$(cd "$home" && as_user quellomandrite-cli convert /usr/share/quellomandrite/samples/corner-bakery.png) ||
    fail "convert"
[ -s "$home/$name" ] || fail "convert wrote no $home/$name"
echo "convert: $name"
as_user quellomandrite-cli info "$home/$name"

echo "== the program, offscreen, as $user"
work=$home/.local/share/quellomandrite
[ ! -e "$work" ] || fail "$work exists before the first start"
"${user_command[@]}" QT_QPA_PLATFORM=offscreen quellomandrite >/tmp/program.log 2>&1 &
program=$!
for _ in $(seq 300); do
    [ -e "$work/.quellomandrite.lock" ] && break
    kill -0 "$program" 2>/dev/null || { cat /tmp/program.log; fail "the program ended at start"; }
    sleep 0.1
done
[ -e "$work/.quellomandrite.lock" ] || fail "the program made no lock in $work"
sleep 3 # the start-up splash comes and goes
# A second start by the same user ends at once, says why and leaves the first one alone.
as_user QT_QPA_PLATFORM=offscreen quellomandrite >/tmp/second.log 2>&1 || fail "second instance failed"
grep -q 'already running' /tmp/second.log || fail "the second instance did not say why it ended"
kill -0 "$program" || fail "the first instance ended"
# Ended as at log-out, the program writes its settings.
kill -TERM "$program"
status=0
wait "$program" || status=$?
program=""
[ "$status" -eq 0 ] || { cat /tmp/program.log; fail "the program ended with status $status"; }
[ -s "$work/Quellomandrite.Ini" ] || fail "no settings file in $work"
[ -s "$work/BAKERY.DAT" ] || fail "no sample bit image in $work"
[ "$(stat -c %U "$work/Quellomandrite.Ini")" = "$user" ] || fail "the settings file does not belong to $user"
echo "work folder: $(ls -A "$work" | tr '\n' ' ')"
head -n 1 "$work/Quellomandrite.Ini"

echo "== the user service's command"
exec_start=$(sed -n 's/^ExecStart=//p' /usr/lib/systemd/user/quellomandrite-printer.service)
# Port 0 instead of 9100: this root shares the network with the machine it runs on.
command=${exec_start//%h/$home}
command=${command//127.0.0.1:9100/127.0.0.1:0}
# The web page, off in the unit, is switched on as its comment says: the installed tool serves it.
command=${command//\$WEB/--web=127.0.0.1:0}
# shellcheck disable=SC2086 # the unit's command line, split as systemd splits it (no quotes in it)
"${user_command[@]}" $command >/tmp/printer.log 2>&1 &
printer=$!
for _ in $(seq 100); do
    grep -q '^listening on' /tmp/printer.log && break
    sleep 0.1
done
kill -TERM "$printer" 2>/dev/null || true
wait "$printer" || true
printer=""
grep -q '^listening on 127.0.0.1:' /tmp/printer.log || { cat /tmp/printer.log; fail "the virtual printer did not start"; }
grep -q '^web page at http://127.0.0.1:' /tmp/printer.log || { cat /tmp/printer.log; fail "the web page was not served"; }
[ -d "$work/virtual-printer" ] || fail "the virtual printer made no $work/virtual-printer"
echo "virtual printer: $(head -n 1 /tmp/printer.log)"

echo "== bash completion"
# Completions for the words given, the last one being completed, as bash asks for them.
completions() {
    as_user bash -c '
        source /usr/share/bash-completion/bash_completion
        source /usr/share/bash-completion/completions/quellomandrite-cli
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _quellomandrite_cli 2>/dev/null
        printf "%s\n" "${COMPREPLY[@]}"' _ "$@" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect_completions() {
    local expected=$1
    shift
    local got
    got=$(cd "$home" && completions "$@")
    [ "$got" = "$expected" ] || fail "completing '$*': got '$got', expected '$expected'"
}
expect_completions "nv-clear nv-print nv-send" quellomandrite-cli nv-
expect_completions "--no-auto-size --no-print" quellomandrite-cli nv-send --no
expect_completions "atkinson" quellomandrite-cli download --dots a
expect_completions "--web --web-allow-remote --web-host" quellomandrite-cli printer --we
expect_completions "device: file: serial: tcp:" quellomandrite-cli nv-send --to ""
expect_completions "tcp:127.0.0.1:9100" quellomandrite-cli download --to tcp:
expect_completions "$name" quellomandrite-cli info "${name:0:3}"
echo "completion: commands, options, their values, --to forms and bit image files"

find /usr -xdev -printf '%p %s %T@ %m\n' | sort >/tmp/usr-after
if ! diff /tmp/usr-before /tmp/usr-after; then
    fail "something under /usr was written while the program ran"
fi
echo "nothing under /usr was written"

echo "== apt-get remove"
apt-get remove -y -q quellomandrite >/dev/null
left=()
while read -r path; do
    [ -d "$path" ] && continue # folders shared with other packages stay
    [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done </tmp/package-files
stray=$(find /usr -xdev -iname '*quellomandrite*' 2>/dev/null || true)
[ ${#left[@]} -eq 0 ] || fail "left after removal: ${left[*]}"
[ -z "$stray" ] || fail "left under /usr after removal: $stray"
echo "nothing of the package is left under /usr"
echo "package test passed"

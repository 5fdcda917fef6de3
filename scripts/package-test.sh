#!/usr/bin/env bash
# Tries the Debian package as a laboratory's administrator and user would: builds it
# (scripts/package.sh), installs it with apt-get (over an earlier install, if any), makes a
# demonstration data directory in a fresh folder with the installed volumetra-db, starts the
# installed program on it under Xvfb and takes a screenshot of its window, writes printouts with
# the installed volumetra-report, then purges the package and checks that nothing of it is left
# but the shared data directory /var/lib/volumetra. Needs root (apt-get).
# The screenshot is kept as build-release/package-test/volumetra.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

fail() {
    echo "package-test: $*" >&2
    exit 1
}

bash scripts/package.sh
version="$(sed -n 's/^\(major\|minor\|build\) *= *//p' build-release/bin/version.txt | paste -sd.)"
deb="$root/build-release/volumetra_${version}_amd64.deb"
[ -f "$deb" ] || fail "no package built"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb is not of version $version"
out="$root/build-release/package-test"
rm -rf "$out"
mkdir -p "$out"

work="$(mktemp -d /tmp/volumetra-package-test.XXXXXX)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

echo "== install $deb"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "$deb" >"$out/apt-install.log" 2>&1 ||
    { cat "$out/apt-install.log" >&2; fail "apt-get install failed"; }
dpkg-query -W -f='${Status} ${Version}\n' volumetra | grep -qx "install ok installed $version" ||
    fail "volumetra $version is not installed"
dpkg -L volumetra >"$out/files.txt"

for command in volumetra volumetra-db volumetra-mail volumetra-report volumetra-balance-sim; do
    [ "$(command -v "$command")" = "/usr/bin/$command" ] || fail "$command is not on the PATH"
done
for page in volumetra volumetra-db volumetra-mail volumetra-report volumetra-balance-sim; do
    man -w "$page" >/dev/null || fail "no manual page for $page"
done
[ -f /usr/lib/volumetra/bin/version.txt ] || fail "bin/version.txt is missing"
grep -qx 'data.dir = /var/lib/volumetra' /usr/lib/volumetra/config.txt || fail "config.txt does not name /var/lib/volumetra"
[ "$(stat -c '%G %a' /var/lib/volumetra)" = "volumetra 2775" ] ||
    fail "/var/lib/volumetra is not writable for the group volumetra: $(stat -c '%G %a' /var/lib/volumetra)"
for unit in volumetra-reminders.service volumetra-reminders.timer; do
    [ -f "/usr/lib/systemd/system/$unit" ] || fail "$unit is not installed"
    [ ! -e "/etc/systemd/system/timers.target.wants/$unit" ] || fail "$unit is enabled by the package"
done
if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify /usr/lib/systemd/system/volumetra-reminders.timer \
        /usr/lib/systemd/system/volumetra-reminders.service >"$out/systemd-analyze.log" 2>&1 ||
        { cat "$out/systemd-analyze.log" >&2; fail "systemd-analyze verify found faults"; }
fi
volumetra-report --help | grep -q '^usage: volumetra-report' || fail "volumetra-report --help printed no usage"

echo "== demonstration data directory in $work/data"
volumetra-db create "$work/data" --demo
volumetra-db verify "$work/data" >"$out/verify.log" || { cat "$out/verify.log" >&2; fail "verify failed"; }

echo "== the installed program under Xvfb"
# A user of this machine, with a data directory of their own in their settings.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/Volumetra" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'data.dir = %s\n' "$work/data" >"$XDG_CONFIG_HOME/Volumetra/config.txt"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.2
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
volumetra >"$out/volumetra.log" 2>&1 &
pids+=($!)
title="Volumetra $version"
window=""
for _ in $(seq 60); do
    window="$(xwininfo -name "$title" 2>/dev/null | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p' || true)"
    [ -n "$window" ] && break
    kill -0 "${pids[-1]}" 2>/dev/null || { cat "$out/volumetra.log" >&2; fail "the program ended at start"; }
    sleep 1
done
[ -n "$window" ] || { cat "$out/volumetra.log" >&2; fail "no window \"$title\" appeared"; }
# Let it draw the overview, then take the picture that is kept.
sleep 3
import -window "$window" "$out/volumetra.png"
import -window root "$out/screen.png"
colours="$(identify -format '%k' "$out/volumetra.png")"
[ "$colours" -gt 50 ] || fail "the window shows almost nothing ($colours colours)"
echo "window \"$title\": $(identify -format '%wx%h' "$out/volumetra.png"), $colours colours ($out/volumetra.png)"

echo "== printouts with the installed volumetra-report"
volumetra-report --data-dir "$work/data" due --department "Quality Control" --days 3650 -o "$work/due.pdf"
pdftotext "$work/due.pdf" - | grep -q "Quality Control" || fail "the due list does not name the department"
volumetra-report --data-dir "$work/data" pipettes --department 1 --all -o "$work/pipettes.xlsx"
[ -s "$work/pipettes.xlsx" ] || fail "no pipette list written"
cp "$work/due.pdf" "$out/"

kill "${pids[@]}" 2>/dev/null || true
wait 2>/dev/null || true
pids=()

echo "== purge"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq volumetra >"$out/apt-purge.log" 2>&1 ||
    { cat "$out/apt-purge.log" >&2; fail "apt-get purge failed"; }
left=()
while IFS= read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    # Folders the package shares with others stay.
    [ -d "$path" ] && [ ! -L "$path" ] && [ -n "$(ls -A "$path")" ] && continue
    left+=("$path")
done <"$out/files.txt"
for path in /usr/lib/volumetra /usr/share/volumetra /etc/volumetra /usr/share/doc/volumetra; do
    [ -e "$path" ] && left+=("$path")
done
[ ${#left[@]} -eq 0 ] || fail "left behind after purge: ${left[*]}"
[ -d /var/lib/volumetra ] || fail "the data directory /var/lib/volumetra was removed"
echo "package-test: installed, started, printed and purged volumetra $version; /var/lib/volumetra kept"

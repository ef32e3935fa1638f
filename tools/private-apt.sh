# Sourced by the scripts that fetch Debian packages or sources for the build (tools/static-base.sh,
# tools/windows.sh, tests/fs/vm.sh): apt under a configuration of its own, so that nothing under /etc/apt is
# written and the system's package lists are not updated for a build.
#
#   private_apt DIR SOURCES_WRITER
#       Makes DIR/apt.conf with its own sources, state and cache below DIR, lets SOURCES_WRITER (a function
#       given DIR/etc) write DIR/etc/sources.list and DIR/etc/sources.list.d/*, exports APT_CONFIG and
#       updates the private package lists. Returns non-zero, with apt's log on standard error, when the update
#       fails. The system's package status (/var/lib/dpkg/status) is read, never written.
#   system_source_entries DIR
#       A SOURCES_WRITER: deb-src entries for every archive the system's apt sources name with "deb" (the
#       deb822 stanzas of /etc/apt/sources.list.d/*.sources with their Types changed, one-line entries of
#       *.list files likewise), each with the signing key the system's entry names. Returns non-zero when the
#       system names no archive.

system_source_entries()
{
    local dir=$1 f
    : >"$dir/sources.list"
    : >"$dir/sources.list.d/system.sources"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             {
                 out = ""; keep = 0; n = split($0, lines, "\n")
                 for (i = 1; i <= n; i++) {
                     if (lines[i] ~ /^Types:/) {
                         if (lines[i] ~ /[: \t]deb([ \t]|$)/) { keep = 1; lines[i] = "Types: deb-src" }
                     }
                     out = out lines[i] "\n"
                 }
                 if (keep) print out
             }' "$f" >>"$dir/sources.list.d/system.sources"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$dir/sources.list"
    done
    if [ ! -s "$dir/sources.list" ] && [ ! -s "$dir/sources.list.d/system.sources" ]; then
        echo "the system's apt sources name no Debian archive" >&2
        return 1
    fi
}

private_apt()
{
    local apt=$1 writer=$2
    mkdir -p "$apt/etc/sources.list.d" "$apt/etc/preferences.d" "$apt/state/lists/partial" \
        "$apt/cache/archives/partial"
    "$writer" "$apt/etc" || return 1
    cat >"$apt/apt.conf" <<EOF
Dir::Etc::SourceList "$apt/etc/sources.list";
Dir::Etc::SourceParts "$apt/etc/sources.list.d";
Dir::Etc::Preferences "$apt/etc/preferences";
Dir::Etc::PreferencesParts "$apt/etc/preferences.d";
Dir::State "$apt/state";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$apt/cache";
APT::Sandbox::User "root";
EOF
    # Only root can hand the downloads to apt's own user; anyone else fetches as themselves.
    [ "$(id -u)" -eq 0 ] || sed -i '/Sandbox/d' "$apt/apt.conf"
    export APT_CONFIG=$apt/apt.conf
    apt-get update -q >"$apt/update.log" 2>&1 || {
        cat "$apt/update.log" >&2
        return 1
    }
}

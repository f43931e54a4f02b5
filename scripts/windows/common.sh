# Shared by scripts/windows-build and the toolkit recipes beside this file.
# Sourced, not run.

NETVANE_WIN_TRIPLE=x86_64-w64-mingw32
NETVANE_WIN_CACHE=${NETVANE_WINDOWS_CACHE:-$HOME/.cache/netvane-windows}
NETVANE_WIN_JOBS=${NETVANE_WINDOWS_JOBS:-$(nproc)}

# Print a stage's wall time after it ends, so a slow stage shows by name.
win_stage() {
    local name=$1 start end
    shift
    start=$(date +%s)
    echo "== $name"
    "$@"
    end=$(date +%s)
    printf '== %s took %dm%02ds\n' "$name" $(((end - start) / 60)) $(((end - start) % 60))
    printf '%-28s %dm%02ds\n' "$name" $(((end - start) / 60)) $(((end - start) % 60)) >>"${NETVANE_WIN_TIMES:-/dev/null}"
}

# The posix thread model: std::thread and std::mutex need it. Both variants
# may be installed side by side, so name the posix one explicitly in a bin
# folder that goes first on PATH.
win_compiler_path() {
    local bin=$NETVANE_WIN_CACHE/bin
    mkdir -p "$bin"
    local tool
    for tool in gcc g++ c++ cpp; do
        ln -sfn "/usr/bin/$NETVANE_WIN_TRIPLE-$tool-posix" "$bin/$NETVANE_WIN_TRIPLE-$tool"
    done
    case ":$PATH:" in *":$bin:"*) ;; *) PATH=$bin:$PATH ;; esac
    export PATH
}

# A recipe's cache key: its own text and that of everything it builds on, so
# editing a recipe rebuilds that part and what depends on it, nothing else.
win_key() {
    cat "$@" | sha256sum | cut -c1-12
}

# Unpack a Debian source package (with Debian's patches, which carry the
# security fixes) downloaded into $NETVANE_WIN_CACHE/sources.
win_unpack() {
    local pkg=$1 dest=$2 dsc
    dsc=$(ls "$NETVANE_WIN_CACHE"/sources/"${pkg}"_*.dsc | sort -V | tail -n1)
    rm -rf "$dest"
    mkdir -p "$(dirname "$dest")"
    dpkg-source --no-check -x "$dsc" "$dest" >/dev/null
}

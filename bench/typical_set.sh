# shellcheck shell=sh
# Sourced by the run_*_bench.sh scripts: what they share.

# Installs the Debian packages named that are missing.
install_missing() {
    missing=""
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing="$missing $package"
    done
    if [ -n "$missing" ]; then
        echo "Installing$missing"
        sudo=""
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        $sudo apt-get update -q
        # Word splitting of the list is meant.
        # shellcheck disable=SC2086
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $missing
    fi
}

# Writes the typical set (colour-scan, grey-scan, photo-brochure, slide-deck, office-report .pdf)
# into `folder`, a new temporary folder removed when the script ends. $1 is the bench folder.
write_typical_set() {
    install_missing img2pdf python3-pil python3-pikepdf fonts-dejavu-core
    folder=$(mktemp -d)
    trap 'rm -rf "$folder"' EXIT INT TERM
    # Debian's interpreter, whatever python3 comes first on PATH: the packages are its own.
    /usr/bin/python3 "$1/make_typical_documents.py" "$folder"
}

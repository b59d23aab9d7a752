#!/bin/sh
# Prints what helps to track down a problem: the system, the desktop, the program and the tools it runs.
# Its one argument is the program's path, used only quoted. It prints no settings, no file names of the
# user's and nothing from the environment beyond the desktop and language in use.
program=$1

echo "== System"
uname -srvmo 2>&1
if [ -r /etc/os-release ]; then
    grep -E '^(PRETTY_NAME|VERSION_ID)=' /etc/os-release
fi
printf 'Desktop: %s, session %s\n' "${XDG_CURRENT_DESKTOP:-unknown}" "${XDG_SESSION_TYPE:-unknown}"
printf 'Language: %s\n' "${LC_ALL:-${LC_MESSAGES:-${LANG:-unset}}}"

echo
echo "== Program"
printf 'Path: %s\n' "$program"
ls -lL -- "$program" 2>&1
df -P -- "$program" 2>&1 | tail -n 1

echo
echo "== Tools"
perl -e 'printf "Perl %vd\n", $^V' 2>&1
perl -MImage::ExifTool -e 'print "Image::ExifTool $Image::ExifTool::VERSION\n"' 2>&1

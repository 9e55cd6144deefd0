#!/usr/bin/env bash
# tools/mkimage.sh IMAGE SIZE_MIB FILE@OFFSET...
#
# Writes a disk image for the carve: a sparse file of SIZE_MIB MiB (its holes read as zeros
# and cost no disk) holding each FILE at byte OFFSET, as a disk holds files at sector-aligned
# places. OFFSET may be an arithmetic expression: $((2 * 1024 ** 3 + 13 * 512)).
# Example, the corpus inside an image, one mailbox past 2 GiB:
#   tools/mkimage.sh disk.img 2600 ../shared/corpus/test_OutlookDBX.dbx@$((7 * 512)) \
#     ../shared/corpus/test.dbx@$((2 * 1024 ** 3 + 13 * 512))
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
image=$1 size_mib=$2
shift 2
rm -f "$image"
truncate -s "${size_mib}M" "$image"
for placed in "$@"; do
  file=${placed%@*} offset=${placed##*@}
  if [ "$file" = "$placed" ] || [ ! -f "$file" ]; then
    echo "tools/mkimage.sh: $placed: expected FILE@OFFSET with an existing FILE" >&2
    exit 2
  fi
  if [ $((offset + $(stat -c %s "$file"))) -gt $((size_mib * 1024 * 1024)) ]; then
    echo "tools/mkimage.sh: $file at $offset runs past the end of the image" >&2
    exit 2
  fi
  dd if="$file" of="$image" bs=4M oflag=seek_bytes seek="$offset" conv=notrunc,sparse status=none
done

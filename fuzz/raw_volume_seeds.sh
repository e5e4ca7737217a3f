#!/usr/bin/env bash
# Makes the raw-volume fuzz seeds: FAT12, FAT16, FAT32 and NTFS images with the seed paths of
# raw_volume_input.h, each cut down by raw_volume_seed to the sectors the readers touch.
# Usage: fuzz/raw_volume_seeds.sh BUILD_DIR (a native tree with raw_volume_seed built)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seed=$(cd "$1" && pwd)/fuzz/raw_volume_seed
out=$top/fuzz/raw_volume_fuzzer_corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
cd "$work"
head -c 19 /dev/urandom >s19
head -c 10000 /dev/urandom >t10k
head -c 8192 /dev/urandom >gap
head -c 20000 /dev/urandom >frag

fat() {  # name, size in KiB, mkfs.fat options
  local img=$1.img kib=$2; shift 2
  mkfs.fat "$@" -C "$img" "$kib" >/dev/null
  mcopy -i "$img" s19 ::/s19.bin
  mcopy -i "$img" t10k "::/Ten Thousand Bytes.bin"
  mmd -i "$img" ::/sub
  mcopy -i "$img" gap ::/gap.bin
  mcopy -i "$img" gap ::/after.bin
  mdel -i "$img" ::/gap.bin
  mcopy -i "$img" frag "::/sub/Fragmented file.bin"
  "$seed" "$img" "$out/${img%.img}"
}
fat fat12 1440 -F 12
fat fat16 8192 -F 16 -s 1
fat fat32 300000 -F 32 -S 512 -s 8

truncate -s 8M ntfs.img
mkntfs -F -f -q -c 4096 ntfs.img >/dev/null 2>&1
ntfscp ntfs.img s19 /s19.bin
ntfscp ntfs.img gap /frag.bin
ntfscp ntfs.img gap /neighbour.bin
ntfscp -f ntfs.img frag /frag.bin
ntfscp ntfs.img t10k '/$Extend/inner.bin'
for i in $(seq 0 39); do ntfscp ntfs.img s19 "/filler with a long name $i.txt"; done
"$seed" ntfs.img "$out/ntfs"

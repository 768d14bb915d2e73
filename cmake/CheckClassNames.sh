#!/bin/sh
# The class-name check, run as a test: a class (or namespace) at global scope belongs to one
# library. Two libraries that each define a global class of one name still link into one program,
# where the linker keeps a single body of each shared member symbol (templates, inline functions)
# and silently gives one class the other's. A class is owned by the libraries that hold its
# out-of-line members; any other library holding members of it must build on an owner.
#   sh CheckClassNames.sh <build>/zanth-layers.txt <build>
manifest=$1
build=$2
for line in $(cut -d'|' -f1-3 "$manifest"); do
  name=${line%%|*}
  rest=${line#*|}
  dir=${rest%%|*}
  deps=${rest#*|}
  archive=$build/$dir/lib$name.a
  echo "L $name $deps"
  [ -f "$archive" ] && echo "A $name" && nm --defined-only "$archive" 2>/dev/null | awk -v lib="$name" '
    $2 == "T" || $2 == "W" {
      if (match($3, /^_ZNK?[0-9]+/) == 0) next
      head = substr($3, 1, RLENGTH)
      sub(/^_ZNK?/, "", head)
      class = substr($3, RLENGTH + 1, head + 0)
      if (class ~ /^_/) next
      print ($2 == "T" ? "O " : "U ") lib " " class
    }' | sort -u
done | awk '
  # The manifest lists libraries bottom first, so every dependency is complete before its users.
  $1 == "L" {
    libs[++libCount] = $2
    n = split($3, deps, ",")
    for (i = 1; i <= n; ++i) {
      if (deps[i] == "") continue
      below[$2 " " deps[i]] = 1
      for (k = 1; k < libCount; ++k)
        if ((deps[i] " " libs[k]) in below) below[$2 " " libs[k]] = 1
    }
    next
  }
  $1 == "A" { archives++; next }
  $1 == "O" { owners[$3] = owners[$3] " " $2; ownerCount[$3]++; owns[$2 " " $3] = 1; next }
  $1 == "U" { users[$3] = users[$3] " " $2; next }
  END {
    if (archives == 0) {
      print "no library archive was found under the build folder"
      exit 1
    }
    bad = 0
    for (class in ownerCount) {
      if (ownerCount[class] > 1) {
        print "class " class " has out-of-line members in more than one library:" owners[class]
        bad = 1
      }
      n = split(users[class], list, " ")
      for (i = 1; i <= n; ++i) {
        user = list[i]
        if ((user " " class) in owns) continue
        m = split(owners[class], ownerList, " ")
        found = 0
        for (j = 1; j <= m; ++j)
          if ((user " " ownerList[j]) in below) found = 1
        if (!found) {
          print "class " class " of" owners[class] " also has members in " user ", which does not build on it"
          bad = 1
        }
      }
    }
    exit bad
  }'

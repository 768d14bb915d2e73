# Writes the scripting binding tables from the binding manifests, one manifest per area:
#   - per area a C++ source with the area's name and function arrays and its registration function;
#   - one C++ source with the table of every area in manifest order;
#   - one C# source with the managed `extern` declarations that the runtime binds to those names.
# A file is rewritten only when its text changes, so an unchanged manifest recompiles nothing.
#
#   cmake -DMANIFESTS=<a|b|...> -DCPP_FOLDER=<dir> -DCS_FILE=<file> -DTABLE_FILE=<file>
#         -DTABLE_FUNCTION=<name> -DSTAMP=<file> -P GenerateScriptingBindings.cmake
#
# Manifest lines (blank lines and lines starting with '#' are skipped):
#   area <number> <Name>                   first line; the area's number and name
#   class <Namespace>.<Class>[/<Nested>]   following bindings belong to this managed class
#   struct <Namespace>.<Struct>            the same for a value type
#   binding <C# declaration> | <C++ declaration>
# The managed name is "<Namespace>.<Class>::<method>", the method being the identifier before the
# first '(' of the C# declaration; the native function is the identifier before the first '(' of
# the C++ declaration, declared by the generated source exactly as written.

cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" MANIFESTS "${MANIFESTS}")

function(write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()

function(identifier_before_paren text out)
  string(FIND "${text}" "(" paren)
  if(paren LESS 0)
    message(FATAL_ERROR "binding declaration without parameters: ${text}")
  endif()
  string(SUBSTRING "${text}" 0 ${paren} head)
  string(STRIP "${head}" head)
  string(REGEX MATCH "[A-Za-z_][A-Za-z0-9_]*$" name "${head}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

set(table_entries "")
set(table_declarations "")
set(cs_text "// Generated from the scripting binding manifests; do not edit.\nusing System;\nusing System.Runtime.CompilerServices;\n")
set(area_count 0)

foreach(manifest IN LISTS MANIFESTS)
  file(STRINGS ${manifest} lines)
  set(area_number "")
  set(area_name "")
  set(current_class "")
  set(current_kind "")
  set(names "")
  set(functions "")
  set(declarations "")
  set(class_order "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(line MATCHES "^area[ \t]+([0-9]+)[ \t]+([A-Za-z0-9_]+)$")
      set(area_number ${CMAKE_MATCH_1})
      set(area_name ${CMAKE_MATCH_2})
    elseif(line MATCHES "^(class|struct)[ \t]+([A-Za-z0-9_.]+)\\.([A-Za-z0-9_/]+)$")
      set(current_kind ${CMAKE_MATCH_1})
      set(current_namespace ${CMAKE_MATCH_2})
      set(current_class ${CMAKE_MATCH_3})
      set(key "${current_namespace}|${current_class}")
      if(NOT key IN_LIST class_order)
        list(APPEND class_order "${key}")
        set(kind_${current_namespace}_${current_class} ${current_kind})
        set(members_${current_namespace}_${current_class} "")
      endif()
    elseif(line MATCHES "^binding[ \t]+([^|]+)\\|(.+)$")
      if(current_class STREQUAL "")
        message(FATAL_ERROR "${manifest}: binding before any class: ${line}")
      endif()
      string(STRIP "${CMAKE_MATCH_1}" managed)
      string(STRIP "${CMAKE_MATCH_2}" native)
      identifier_before_paren("${managed}" method)
      identifier_before_paren("${native}" function)
      string(APPEND names "    \"${current_namespace}.${current_class}::${method}\",\n")
      string(APPEND functions "    reinterpret_cast<const void*>(&${function}),\n")
      string(APPEND declarations "${native};\n")
      string(APPEND members_${current_namespace}_${current_class}
             "        [MethodImpl(MethodImplOptions.InternalCall)]\n        ${managed};\n")
    else()
      message(FATAL_ERROR "${manifest}: cannot read: ${line}")
    endif()
  endforeach()
  if(area_name STREQUAL "")
    message(FATAL_ERROR "${manifest}: the first line must be 'area <number> <Name>'")
  endif()

  set(cpp "// Generated from ${area_name}.bindings; do not edit.\n#include \"Runtime/Mono/ScriptingBindings.h\"\n\n")
  string(APPEND cpp "#include <cstdint>\n\nstruct ScriptingObject;\n\n${declarations}\n")
  string(APPEND cpp "namespace\n{\nconst char* const k${area_name}Names[] = {\n${names}    nullptr,\n};\n")
  string(APPEND cpp "const void* const k${area_name}Functions[] = {\n${functions}    nullptr,\n};\n}\n\n")
  string(APPEND cpp "void Register${area_name}Bindings()\n{\n    RegisterScriptingBindingArray(k${area_name}Names, k${area_name}Functions);\n}\n\n")
  string(APPEND cpp "const ScriptingBindingArea& Get${area_name}BindingArea()\n{\n")
  string(APPEND cpp "    static const ScriptingBindingArea kArea = {${area_number}, \"${area_name}\", k${area_name}Names, k${area_name}Functions, &Register${area_name}Bindings};\n")
  string(APPEND cpp "    return kArea;\n}\n")
  write_if_changed(${CPP_FOLDER}/${area_name}Bindings.gen.cpp "${cpp}")

  string(APPEND table_declarations "const ScriptingBindingArea& Get${area_name}BindingArea();\n")
  string(APPEND table_entries "    &Get${area_name}BindingArea,\n")
  math(EXPR area_count "${area_count} + 1")

  foreach(key IN LISTS class_order)
    string(REPLACE "|" ";" parts "${key}")
    list(GET parts 0 space)
    list(GET parts 1 class_path)
    set(members "${members_${space}_${class_path}}")
    if(members STREQUAL "")
      continue()
    endif()
    set(kind "${kind_${space}_${class_path}}")
    string(REPLACE "/" ";" nesting "${class_path}")
    set(open "")
    set(close "")
    foreach(level IN LISTS nesting)
      string(APPEND open "    public partial ${kind} ${level}\n    {\n")
      string(PREPEND close "    }\n")
    endforeach()
    string(APPEND cs_text "\nnamespace ${space}\n{\n${open}${members}${close}}\n")
  endforeach()
endforeach()

set(table "// Generated from the scripting binding manifests; do not edit.\n#include \"Runtime/Mono/ScriptingBindings.h\"\n\n")
string(APPEND table "${table_declarations}\nnamespace\n{\ntypedef const ScriptingBindingArea& (*AreaGetter)();\n")
string(APPEND table "const AreaGetter k${TABLE_FUNCTION}Table[] = {\n${table_entries}};\n}\n\n")
string(APPEND table "int ${TABLE_FUNCTION}Count()\n{\n    return ${area_count};\n}\n\n")
string(APPEND table "const ScriptingBindingArea& ${TABLE_FUNCTION}(int index)\n{\n    return k${TABLE_FUNCTION}Table[index]();\n}\n")
write_if_changed(${TABLE_FILE} "${table}")
write_if_changed(${CS_FILE} "${cs_text}")
file(TOUCH ${STAMP})

# The generator's view and property rows, run as a test: ViewRows.bindings becomes the C# of a view
# struct with each accessor form, its rows add no natives to the area's table, and manifests whose
# rows do not fit their natives are refused with a message that names the row; a head that miscounts
# the rows is refused with the right count.
#   cmake -DGENERATOR=<GenerateScriptingBindings.cmake> -DFIXTURES=<this folder> -DWORK=<folder>
#         -P CheckViewRows.cmake

cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures "")

# Runs the bridge's generation of one manifest; rc and the error text come back.
function(generate manifest out_rc out_error)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFESTS=${manifest} -DCPP_FOLDER=${WORK} -DCS_FILE=${WORK}/Views.gen.cs
                          -DTABLE_FILE=${WORK}/Table.gen.cpp -DTABLE_FUNCTION=GetViewRowsArea -DSTAMP=${WORK}/stamp
                          -P ${GENERATOR}
                  RESULT_VARIABLE rc ERROR_VARIABLE error OUTPUT_QUIET)
  set(${out_rc} "${rc}" PARENT_SCOPE)
  set(${out_error} "${error}" PARENT_SCOPE)
endfunction()

generate(${FIXTURES}/ViewRows.bindings rc error)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ViewRows.bindings was refused: ${error}")
endif()
file(READ ${WORK}/Views.gen.cs cs)
set(expected_blocks
"    public partial class Holder
    {
        public Settings settings
        {
            get { return new Settings(this); }
        }

    public partial struct Settings
    {
        private Holder m_Holder;

        internal Settings(Holder holder)
        {
            m_Holder = holder;
        }
"
"        public float speed
        {
            set { SetSpeed(m_Holder, value); }
            get { return GetSpeed(m_Holder); }
        }
"
"        public Curve shape
        {
            set { SetShape(m_Holder, ref value); }
            get { Curve value; GetShape(m_Holder, out value); return value; }
        }
"
"        public int mode
        {
            set { SetMode(m_Holder, (float)value); }
            get { return GetMode(m_Holder); }
        }
"
"        public int uvMask
        {
            set { SetUVMask(m_Holder, value); }
            get { return GetUVMask(m_Holder); }
        }
"
"        public Vector3 extent
        {
            set { INTERNAL_CALL_SetExtent(m_Holder, ref value); }
            get { Vector3 value; INTERNAL_CALL_GetExtent(m_Holder, out value); return value; }
        }
"
"        public Stretch stretch
        {
            set { SetStretch(m_Holder, (float)value); }
            get { return (Stretch)GetStretch(m_Holder); }
        }
"
"        private static extern void SetSpeed(Holder holder, float value);
")
foreach(block IN LISTS expected_blocks)
  string(FIND "${cs}" "${block}" at)
  if(at LESS 0)
    string(APPEND failures "the C# lacks:\n${block}\n")
  endif()
endforeach()
# The rows are managed code only: the table holds the twelve binding rows, in their order.
file(READ ${WORK}/ViewRowsBindings.gen.cpp cpp)
string(REGEX MATCHALL "\"ZanthTests\\.Holder/Settings::[A-Za-z_]+\"" names "${cpp}")
string(REPLACE "\"" "" names "${names}")
string(REPLACE "ZanthTests.Holder/Settings::" "" names "${names}")
set(expected_names SetSpeed GetSpeed SetShape GetShape SetMode GetMode SetUVMask GetUVMask INTERNAL_CALL_SetExtent
    INTERNAL_CALL_GetExtent SetStretch GetStretch)
if(NOT names STREQUAL "${expected_names}")
  string(APPEND failures "the table's names are ${names}, not ${expected_names}\n")
endif()

# Rows that do not fit: the manifest's lines after its area line ("@" between lines), and a part of
# the message expected.
set(bad_cases
  "struct ZanthTests.Holder/Settings@view settings@property float missing"
  "has no native SetMissing"
  "struct ZanthTests.Holder/Settings@view settings@property Curve shape@binding private static extern void SetShape(Holder holder, ref Curve curve) | void A(ScriptingObject* h, const void* c)@binding private static extern Curve GetShape(Holder holder) | void* B(ScriptingObject* h)"
  "do not pass a Curve by reference"
  "struct ZanthTests.Holder/Settings@view settings@property float speed@binding private static extern void SetSpeed(Holder holder, float value) | void A(ScriptingObject* h, float v)@binding private static extern int GetSpeed(Holder holder) | int32_t B(ScriptingObject* h)"
  "does not return the float of speed"
  "struct ZanthTests.Holder/Settings@view settings@property enum Stretch stretch@binding private static extern void SetStretch(Holder holder, int value) | void A(ScriptingObject* h, int32_t v)@binding private static extern float GetStretch(Holder holder) | float B(ScriptingObject* h)"
  "does not return the int of the enum stretch"
  "struct ZanthTests.Holder/Settings@property float speed"
  "a property row outside a view struct"
  "struct ZanthTests.Loose@view loose"
  "a view must be a struct nested in a class")
list(LENGTH bad_cases count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 2)
  list(GET bad_cases ${index} rows)
  math(EXPR message_index "${index} + 1")
  list(GET bad_cases ${message_index} expected)
  string(REPLACE "@" "\n" rows "${rows}")
  file(WRITE ${WORK}/Bad.bindings "area 1 ViewRows\n${rows}\n")
  generate(${WORK}/Bad.bindings rc error)
  # CMake wraps a message's lines.
  string(REGEX REPLACE "[ \t\r\n]+" " " error "${error}")
  string(FIND "${error}" "${expected}" at)
  if(rc EQUAL 0 OR at LESS 0)
    string(APPEND failures "rows [${rows}] gave rc ${rc} and '${error}', not '${expected}'\n")
  endif()
endforeach()

# The head's count of binding rows: a true count and a count of the area once built pass, a wrong
# count fails naming the right one, and only the first count of the head is read.
set(two_rows "area 1 ViewRows\nclass ZanthTests.Counted\nbinding public extern int get_a() | int32_t A()\nbinding public extern int get_b() | int32_t B()\n")
set(count_cases
  "# The 2 bindings in registration order." "0" "-"
  "# 3 bindings once every one of them is built, the ones that exist are listed below." "0" "-"
  "# A head that counts nothing." "0" "-"
  "# The 3 bindings in registration order." "1" "its head says 3 bindings, but it has 2 binding rows: write 2"
  "# All 1 bindings, then 2 bindings later." "1" "its head says 1 bindings, but it has 2 binding rows: write 2"
  "# 2 bindings, the 3 bindings of a class elsewhere." "0" "-")
list(LENGTH count_cases count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 3)
  list(GET count_cases ${index} head)
  math(EXPR rc_index "${index} + 1")
  math(EXPR message_index "${index} + 2")
  list(GET count_cases ${rc_index} expected_rc)
  list(GET count_cases ${message_index} expected)
  if(expected STREQUAL "-")
    set(expected "")
  endif()
  file(WRITE ${WORK}/Counted.bindings "${head}\n${two_rows}")
  generate(${WORK}/Counted.bindings rc error)
  string(REGEX REPLACE "[ \t\r\n]+" " " error "${error}")
  set(refused 0)
  if(NOT rc EQUAL 0)
    set(refused 1)
  endif()
  string(FIND "${error}" "${expected}" at)
  if(NOT refused EQUAL expected_rc OR at LESS 0)
    string(APPEND failures "head [${head}] gave rc ${rc} and '${error}', not rc ${expected_rc} with '${expected}'\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "view rows: every accessor form written, no native added, unfit rows refused; head counts held to the rows")

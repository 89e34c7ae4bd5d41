# ManPage.cmake: writes a gzipped man page for a tool from its own --help, so
# the page says what the program says. Run with cmake -P:
#   -DTOOL=path/to/program -DNAME="one-line description" -DOUTPUT=tool.1.gz
#   -DCOMMANDS=list,extract     subcommands whose --help joins the page
#   -DHELP2MAN=/usr/bin/help2man
get_filename_component(outputDir "${OUTPUT}" DIRECTORY)
get_filename_component(toolName "${TOOL}" NAME)
set(include "${outputDir}/${toolName}.h2m")
set(page "${outputDir}/${toolName}.1")

string(REPLACE "," ";" COMMANDS "${COMMANDS}")

# Each subcommand's help becomes a paragraph of a COMMANDS section.
set(text "[COMMANDS]\n")
foreach(command IN LISTS COMMANDS)
    execute_process(COMMAND "${TOOL}" ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${toolName} ${command} --help failed")
    endif()
    string(REPLACE "\\" "\\\\" help "${help}")
    string(APPEND text ".SS ${command}\n.nf\n${help}.fi\n")
endforeach()
set(includeOption "")
if(COMMANDS)
    file(WRITE "${include}" "${text}")
    set(includeOption "--include=${include}")
endif()

execute_process(COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section=1 "--name=${NAME}"
                        ${includeOption} --output=${page} "${TOOL}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man failed for ${toolName}")
endif()
execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed for ${page}")
endif()

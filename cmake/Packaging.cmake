# Packaging.cmake: what `cmake --install` puts where, and `cpack -G DEB`.
#
#   bin/kcab, bin/kestrel-pack
#   share/kestrel/kestrel.exe, share/kestrel/plover.exe   from KESTREL_PE32_DIR
#   share/man/man1/kcab.1.gz, kestrel-pack.1.gz          from their --help
#
# The Windows programs come from an i686 build folder (KESTREL_PE32_DIR, by
# default KESTREL_WIN32_DIR); without one the tools install alone and
# kestrel-pack then needs --stub.
include(GNUInstallDirs)

install(TARGETS kcab kestrel-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(KESTREL_PE32_DIR)
    install(FILES ${KESTREL_PE32_DIR}/bin/kestrel.exe ${KESTREL_PE32_DIR}/bin/plover.exe
            DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrel)
else()
    message(STATUS "KESTREL_PE32_DIR is not set: kestrel.exe and plover.exe are not installed")
endif()

find_program(KESTREL_HELP2MAN help2man)
if(KESTREL_HELP2MAN)
    set(manDir ${CMAKE_BINARY_DIR}/man)
    file(MAKE_DIRECTORY ${manDir})
    set(manPages "")
    foreach(tool kcab kestrel-pack)
        if(tool STREQUAL "kcab")
            set(description "list, extract, test and create cabinet files, and look into kestrel packages")
            set(commands "list,extract,test,create")
        else()
            set(description "assemble, sign and verify kestrel self-extracting packages")
            set(commands "")
        endif()
        add_custom_command(OUTPUT ${manDir}/${tool}.1.gz
            COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${tool}> "-DNAME=${description}"
                    "-DCOMMANDS=${commands}" -DOUTPUT=${manDir}/${tool}.1.gz -DHELP2MAN=${KESTREL_HELP2MAN}
                    -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
            DEPENDS ${tool} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
            COMMENT "Writing the man page of ${tool} from its --help"
            VERBATIM)
        list(APPEND manPages ${manDir}/${tool}.1.gz)
    endforeach()
    add_custom_target(man_pages ALL DEPENDS ${manPages})
    install(FILES ${manPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "help2man not found: no man pages")
endif()

set(CPACK_PACKAGE_NAME kestrel-tools)
set(CPACK_PACKAGE_VENDOR "kestrel")
set(CPACK_PACKAGE_CONTACT "kestrel developers <kestrel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tools to build and inspect kestrel self-extracting packages and cabinet files")
set(CPACK_PACKAGE_DESCRIPTION
    "kcab lists, extracts, tests and creates Microsoft cabinet files and looks into kestrel packages;
kestrel-pack assembles, signs and verifies kestrel packages for 32-bit Windows. The package
stub kestrel.exe and the driver stager plover.exe are installed under /usr/share/kestrel.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the programs link are found by dpkg-shlibdeps; signing runs
# osslsigncode when it is there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "osslsigncode")
set(CPACK_STRIP_FILES ON)
include(CPack)

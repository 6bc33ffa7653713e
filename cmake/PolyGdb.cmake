# The debugger support: gdb/poly.py under share/poly/gdb, and for libpoly.so a stub where gdb
# looks for a library's own script (share/gdb/auto-load/ followed by the library's full path),
# which sources it. The stub names the prefix of the install, known only when it runs.
set(POLY_GDB_DIR ${CMAKE_INSTALL_DATADIR}/poly/gdb)
install(FILES ${PROJECT_SOURCE_DIR}/gdb/poly.py DESTINATION ${POLY_GDB_DIR})
if(BUILD_SHARED_LIBS)
  install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(lib \"\${prefix}/${CMAKE_INSTALL_LIBDIR}/libpoly.so.${PROJECT_VERSION}\")
    set(stub \"${PROJECT_BINARY_DIR}/gdb-stub/libpoly.so.${PROJECT_VERSION}-gdb.py\")
    file(WRITE \"\${stub}\" \"# poly's gdb support for libpoly.so, loaded with the library.
import gdb
gdb.execute('source \${prefix}/${POLY_GDB_DIR}/poly.py')
\")
    get_filename_component(dir \"\${lib}\" DIRECTORY)
    file(INSTALL \"\${stub}\" DESTINATION \"\${prefix}/${CMAKE_INSTALL_DATADIR}/gdb/auto-load\${dir}\")
  ")
endif()

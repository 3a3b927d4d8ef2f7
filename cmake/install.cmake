# Installation (cmake --install), desktop integration and the Debian package (cpack -G DEB).
# Every destination is relative to the install prefix, so --prefix, DESTDIR and CPack all work.
include(GNUInstallDirs)

set(BOIDS_PACKAGE_NAME quorin-boids)  # the window program, the package, the data folders
set(BOIDS_APP_ID example.quorin.Boids)  # reverse-DNS id of the desktop file, icon and metainfo
set(BOIDS_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/${BOIDS_PACKAGE_NAME})
file(RELATIVE_PATH BOIDS_BIN_TO_DATA ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/${BOIDS_PACKAGE_NAME})

# The release date of this version comes from its heading in CHANGELOG.md.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md boids_changelog)
string(REPLACE "." "\\." boids_version_pattern "${PROJECT_VERSION}")
if(NOT boids_changelog MATCHES
   "\n## \\[${boids_version_pattern}\\] - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\n")
  message(FATAL_ERROR "CHANGELOG.md has no heading \"## [${PROJECT_VERSION}] - YYYY-MM-DD\"")
endif()
set(BOIDS_RELEASE_DATE ${CMAKE_MATCH_1})
string(REGEX MATCHALL "[0-9]+" boids_ymd "${BOIDS_RELEASE_DATE}")
list(GET boids_ymd 0 boids_year)
list(GET boids_ymd 1 boids_month)
list(GET boids_ymd 2 boids_day)
math(EXPR boids_month "${boids_month} + 0")  # without its leading zero
math(EXPR boids_day "${boids_day} + 0")
# Days from 1970-01-01 to the release (the civil-calendar count of H. Hinnant's
# days_from_civil), for the weekday of the Debian changelog and the date of the manual pages.
set(boids_y ${boids_year})
if(boids_month LESS_EQUAL 2)
  math(EXPR boids_y "${boids_y} - 1")
  math(EXPR boids_shifted_month "${boids_month} + 9")
else()
  math(EXPR boids_shifted_month "${boids_month} - 3")
endif()
math(EXPR boids_era "${boids_y} / 400")
math(EXPR boids_yoe "${boids_y} - ${boids_era} * 400")
math(EXPR boids_doy "(153 * ${boids_shifted_month} + 2) / 5 + ${boids_day} - 1")
math(EXPR boids_doe "${boids_yoe} * 365 + ${boids_yoe} / 4 - ${boids_yoe} / 100 + ${boids_doy}")
math(EXPR boids_release_days "${boids_era} * 146097 + ${boids_doe} - 719468")
math(EXPR BOIDS_RELEASE_EPOCH "${boids_release_days} * 86400")
math(EXPR boids_weekday "(${boids_release_days} + 4) % 7")  # 1970-01-01 was a Thursday
set(boids_weekdays Sun Mon Tue Wed Thu Fri Sat)
list(GET boids_weekdays ${boids_weekday} boids_weekday_name)
set(boids_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR boids_month_index "${boids_month} - 1")
list(GET boids_months ${boids_month_index} boids_month_name)
set(BOIDS_RELEASE_DATE_RFC2822
    "${boids_weekday_name}, ${boids_day} ${boids_month_name} ${boids_year} 00:00:00 +0000")

# The version and the install layout, for every program.
configure_file(${CMAKE_CURRENT_LIST_DIR}/programinfo.h.in
               ${PROJECT_BINARY_DIR}/generated/platform/programinfo.h @ONLY)
target_include_directories(boids_platform PUBLIC ${PROJECT_BINARY_DIR}/generated)

# Data files made in the build folder: the About document and the metainfo carry the version,
# the PNG icons are drawn from the SVG, the manual pages are gzipped.
find_program(BOIDS_RSVG_CONVERT rsvg-convert REQUIRED)  # Debian: librsvg2-bin
find_program(BOIDS_HELP2MAN help2man REQUIRED)
find_program(BOIDS_GZIP gzip REQUIRED)
set(boids_data ${PROJECT_BINARY_DIR}/data)
set(boids_svg ${PROJECT_SOURCE_DIR}/data/icons/${BOIDS_APP_ID}.svg)
configure_file(${PROJECT_SOURCE_DIR}/data/about.rtf ${boids_data}/about.rtf @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/data/${BOIDS_APP_ID}.metainfo.xml.in
               ${boids_data}/${BOIDS_APP_ID}.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/man/quorin-boids.1.in ${boids_data}/quorin-boids.1 @ONLY)

set(boids_data_files)
foreach(size 48 128 256)
  set(png ${boids_data}/icons/${size}x${size}/${BOIDS_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${boids_data}/icons/${size}x${size}
    COMMAND ${BOIDS_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${boids_svg}
    DEPENDS ${boids_svg}
    COMMENT "Drawing the ${size} px icon"
    VERBATIM)
  list(APPEND boids_data_files ${png})
endforeach()

# gzip -n leaves out the name and time, so the same page gives the same bytes.
add_custom_command(
  OUTPUT ${boids_data}/quorin-boids.1.gz
  COMMAND ${BOIDS_GZIP} -9nkf ${boids_data}/quorin-boids.1
  DEPENDS ${boids_data}/quorin-boids.1
  VERBATIM)
# The runner's page is made from its --help, so it lists the options the program has.
add_custom_command(
  OUTPUT ${boids_data}/boids-headless.1.gz
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          SOURCE_DATE_EPOCH=${BOIDS_RELEASE_EPOCH} ${BOIDS_HELP2MAN} --no-info --no-discard-stderr
          --include=${PROJECT_SOURCE_DIR}/data/man/boids-headless.h2m
          --output=${boids_data}/boids-headless.1 $<TARGET_FILE:boids-headless>
  COMMAND ${BOIDS_GZIP} -9nf ${boids_data}/boids-headless.1
  DEPENDS boids-headless ${PROJECT_SOURCE_DIR}/data/man/boids-headless.h2m
  COMMENT "Making the manual page boids-headless(1)"
  VERBATIM)
list(APPEND boids_data_files ${boids_data}/boids-headless.1.gz)

# The changelogs Debian asks for: the upstream one, and one entry of the package's own.
file(CONFIGURE OUTPUT ${boids_data}/changelog.Debian @ONLY CONTENT
"@BOIDS_PACKAGE_NAME@ (@PROJECT_VERSION@-1) unstable; urgency=medium

  * Package of release @PROJECT_VERSION@; its changes are in changelog.gz.

 -- Quorin <boids@quorin.example>  @BOIDS_RELEASE_DATE_RFC2822@
")
configure_file(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${boids_data}/changelog COPYONLY)
add_custom_command(
  OUTPUT ${boids_data}/changelog.gz ${boids_data}/changelog.Debian.gz
  COMMAND ${BOIDS_GZIP} -9nkf ${boids_data}/changelog ${boids_data}/changelog.Debian
  DEPENDS ${boids_data}/changelog ${boids_data}/changelog.Debian
  VERBATIM)
list(APPEND boids_data_files ${boids_data}/changelog.gz ${boids_data}/changelog.Debian.gz)
if(TARGET boids)
  list(APPEND boids_data_files ${boids_data}/quorin-boids.1.gz)
endif()
add_custom_target(boids_data ALL DEPENDS ${boids_data_files})

# What goes where. Two components, one Debian package each: "headless" (the runner, its
# manual page), which needs neither Qt nor X, and "window" (the window program and its desktop
# files), which depends on it. Each package has its own copy of the documents Debian asks for.
set(BOIDS_HEADLESS_PACKAGE_NAME ${BOIDS_PACKAGE_NAME}-headless)
set(boids_doc_files ${PROJECT_SOURCE_DIR}/data/copyright ${boids_data}/changelog.gz
                    ${boids_data}/changelog.Debian.gz)
install(TARGETS boids-headless RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT headless)
install(FILES ${boids_data}/boids-headless.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT headless)
install(FILES ${boids_doc_files}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${BOIDS_HEADLESS_PACKAGE_NAME}
        COMPONENT headless)
if(TARGET boids)
  # The build keeps the name boids; installed, the window program is quorin-boids, a name no
  # other package's command takes.
  install(PROGRAMS $<TARGET_FILE:boids> DESTINATION ${CMAKE_INSTALL_BINDIR}
          RENAME ${BOIDS_PACKAGE_NAME} COMPONENT window)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\"
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${BOIDS_PACKAGE_NAME}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT window)
  install(FILES ${boids_doc_files} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${BOIDS_PACKAGE_NAME}
          COMPONENT window)
  install(FILES ${boids_data}/about.rtf DESTINATION ${BOIDS_INSTALL_DATADIR} COMPONENT window)
  install(FILES ${PROJECT_SOURCE_DIR}/data/${BOIDS_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
  install(FILES ${boids_data}/${BOIDS_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)
  install(FILES ${boids_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          COMPONENT window)
  foreach(size 48 128 256)
    install(FILES ${boids_data}/icons/${size}x${size}/${BOIDS_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT window)
  endforeach()
  install(FILES ${boids_data}/quorin-boids.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT window)
endif()

# The Python module, in the version-independent folder that Debian's python3 searches
# (/usr/lib/python3/dist-packages); under another prefix PYTHONPATH names
# <prefix>/lib/python3/dist-packages.
if(TARGET quorin_boids)
  set(BOIDS_PYTHON_INSTALL_DIR lib/python3/dist-packages CACHE STRING
      "Where the Python module goes, relative to the prefix")
  install(TARGETS quorin_boids LIBRARY DESTINATION ${BOIDS_PYTHON_INSTALL_DIR} COMPONENT python)
  install(FILES ${PROJECT_SOURCE_DIR}/src/python/quorin_boids.pyi
          DESTINATION ${BOIDS_PYTHON_INSTALL_DIR} COMPONENT python)
endif()

# The Debian packages: cpack -G DEB gives quorin-boids-headless_<version>-1_amd64.deb,
# quorin-boids_<version>-1_amd64.deb and, with the Python module,
# python3-quorin-boids_<version>-1_amd64.deb. Each description's first line is its summary.
set(CPACK_PACKAGE_NAME ${BOIDS_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorin")
set(CPACK_PACKAGE_CONTACT "Quorin <boids@quorin.example>")
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME ${BOIDS_PACKAGE_NAME})
set(CPACK_DEBIAN_WINDOW_DESCRIPTION
    "flocking simulator: watch a flock of boids and tune it
A flock of boids flies over a drawing area that wraps round at its edges;
every boid steers by three rules: keep clear of the nearest obstacle, mind its
closest neighbour, and stay with the flock. Eight track bars tune the flock
while it flies; obstacles are placed with the mouse; settings are kept as
named presets.
.
The command-line runner boids-headless comes with it, in the package
quorin-boids-headless.")
set(CPACK_DEBIAN_HEADLESS_PACKAGE_NAME ${BOIDS_HEADLESS_PACKAGE_NAME})
# --video loads FFmpeg's libraries only when it writes an MP4, so no library dependency
# names them; a node that only sweeps does without them (apt leaves suggestions out, so the
# runner alone still pulls in its few packages).
set(CPACK_DEBIAN_HEADLESS_PACKAGE_SUGGESTS "libavcodec59, libavformat59, libavutil57")
set(CPACK_DEBIAN_HEADLESS_DESCRIPTION
    "flocking simulator: the command-line runner boids-headless
boids-headless runs the flock of Quorin's Boids without a window: scenarios,
the program's own flock, series of the flock's order parameters and sweeps
over its settings, written as JSON, CSV and PNG files. It needs neither Qt nor
a display, so it suits servers and cluster nodes.")
if(TARGET quorin_boids)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-${BOIDS_PACKAGE_NAME})
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The module is built for one minor version of CPython (its file name says which).
  math(EXPR boids_python_next "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${boids_python_next}), python3-numpy")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-pandas")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
      "flocking simulator: the Python module quorin_boids
The Python module quorin_boids, for notebooks, runs the simulation of
Quorin's Boids in Python, with flocks, their measures, series and sweeps as
NumPy arrays and pandas frames, and the same results, bit for bit, as the
program's boids-headless.")
endif()
if(NOT TARGET boids)
  # Without the window CPack makes one package, of the runner alone: give it that one's name.
  set(CPACK_PACKAGE_NAME ${BOIDS_HEADLESS_PACKAGE_NAME})
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_HEADLESS_DESCRIPTION}")
endif()
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorin.example/boids/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# quorin-boids depends on quorin-boids-headless of the same version.
set(CPACK_COMPONENT_WINDOW_DEPENDS headless)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# Qt finds its windowing plugins at run time, so no library dependency names them.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "qt6-qpa-plugins")
# File, Record video... loads FFmpeg's libraries as the runner's --video does; a desktop
# wants them, so apt brings them along by default (a PNG sequence needs none).
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS "libavcodec59, libavformat59, libavutil57")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# Checks of the data files and of what an install and the package hold.
if(BOIDS_BUILD_TESTS)
  find_program(BOIDS_DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)  # desktop-file-utils
  find_program(BOIDS_APPSTREAMCLI appstreamcli REQUIRED)  # appstream
  set(boids_package_tests ${PROJECT_SOURCE_DIR}/tests/package)
  set(boids_python_interpreter "")  # none: no Python module to look for
  if(TARGET quorin_boids)
    set(boids_python_interpreter ${Python3_EXECUTABLE})
  endif()
  find_program(BOIDS_DPKG_BUILDFLAGS dpkg-buildflags)
  if(BOIDS_DPKG_BUILDFLAGS)
    add_test(NAME package_buildflags
             COMMAND ${boids_package_tests}/buildflags_test.sh ${PROJECT_SOURCE_DIR})
  endif()
  if(TARGET boids)
    add_test(NAME package_desktop_file
             COMMAND ${boids_package_tests}/validate.sh ${BOIDS_DESKTOP_FILE_VALIDATE}
                     ${PROJECT_SOURCE_DIR}/data/${BOIDS_APP_ID}.desktop)
    add_test(NAME package_metainfo
             COMMAND ${boids_package_tests}/validate.sh ${BOIDS_APPSTREAMCLI} validate --no-net
                     ${boids_data}/${BOIDS_APP_ID}.metainfo.xml)
    add_test(NAME package_command_line
             COMMAND ${boids_package_tests}/command_line_test.sh $<TARGET_FILE:boids>
                     ${PROJECT_VERSION})
    add_test(NAME package_install_tree
             COMMAND ${boids_package_tests}/install_test.sh ${PROJECT_BINARY_DIR}
                     ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION} ${BOIDS_APP_ID}
                     ${boids_python_interpreter})
    # lintian checks the hardening where the build has Debian's flags (the release preset).
    set(boids_lintian none)
    if(BOIDS_DEBIAN_BUILDFLAGS)
      find_program(BOIDS_LINTIAN lintian REQUIRED)
      set(boids_lintian ${BOIDS_LINTIAN})
    endif()
    add_test(NAME package_deb
             COMMAND ${boids_package_tests}/deb_test.sh ${PROJECT_BINARY_DIR} ${PROJECT_VERSION}
                     ${boids_lintian} ${boids_python_interpreter})
    set(boids_install_tests package_install_tree package_deb)
    find_program(BOIDS_XVFB Xvfb)
    find_program(BOIDS_XDOTOOL xdotool)
    if(BOIDS_XVFB AND BOIDS_XDOTOOL)
      add_test(NAME package_installed_window
               COMMAND ${boids_package_tests}/installed_window_test.sh ${PROJECT_BINARY_DIR}
                       ${PROJECT_VERSION})
      list(APPEND boids_install_tests package_installed_window)
    endif()
    # They all install from this build folder, which holds the one install manifest.
    set_tests_properties(${boids_install_tests} PROPERTIES RESOURCE_LOCK boids_install
                                                           TIMEOUT 300)
    # In a clean Debian 12 root the smoke test's program could not connect to its Xvfb
    # ("could not connect to display :0") whenever this test started its own X server while
    # the smoke test's was starting; the tests in an X server take turns.
    if(TEST package_installed_window)
      set_tests_properties(package_installed_window PROPERTIES
                           RESOURCE_LOCK "boids_install;boids_xvfb")
    endif()
  endif()
endif()

# The Debian package (scripts/package.sh; `cpack -G DEB` in a configured build).
#
#   /usr/libexec/duridevorekova/   DuridEvoreKova, the marker DuridEvoreKova.installed,
#                              cloudsim and its scenarios/
#   /usr/bin/                  duridevorekova, duridevorekova-cloudsim (links to the above)
#   /usr/share/applications/, /etc/xdg/autostart/   the menu and login entries
#   /usr/share/icons/hicolor/scalable/apps/         the icon
#
# The executables live in a folder of their own with the marker, so that the monitor,
# which finds its folder from /proc/self/exe, knows it runs installed.

set(KOVA_PKG_NAME duridevorekova)
set(KOVA_PKG_LIBDIR libexec/${KOVA_PKG_NAME})
set(KOVA_DEB_MAINTAINER "DuridEvoreKova maintainers <maintainers@users.noreply.c-seed-741baa06.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(pkg ${PROJECT_SOURCE_DIR}/packaging)
set(gen ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${gen})

install(TARGETS DuridEvoreKova cloudsim RUNTIME DESTINATION ${KOVA_PKG_LIBDIR})
install(FILES ${pkg}/installed-marker.txt DESTINATION ${KOVA_PKG_LIBDIR} RENAME DuridEvoreKova.installed)
install(FILES ${PROJECT_SOURCE_DIR}/tools/cloudsim/scenarios/demo.json DESTINATION ${KOVA_PKG_LIBDIR}/scenarios)

# Relative links in /usr/bin (file(INSTALL) copies a link as a link).
file(CREATE_LINK ../libexec/${KOVA_PKG_NAME}/DuridEvoreKova ${gen}/${KOVA_PKG_NAME} SYMBOLIC)
file(CREATE_LINK ../libexec/${KOVA_PKG_NAME}/cloudsim ${gen}/${KOVA_PKG_NAME}-cloudsim SYMBOLIC)
install(FILES ${gen}/${KOVA_PKG_NAME} ${gen}/${KOVA_PKG_NAME}-cloudsim DESTINATION bin)

install(FILES ${pkg}/${KOVA_PKG_NAME}.desktop DESTINATION share/applications)
install(FILES ${pkg}/${KOVA_PKG_NAME}-autostart.desktop DESTINATION /etc/xdg/autostart
        RENAME ${KOVA_PKG_NAME}.desktop)
install(FILES ${pkg}/${KOVA_PKG_NAME}.svg DESTINATION share/icons/hicolor/scalable/apps)

# Documentation, compressed as Debian keeps it (gzip -n: no name, no time stamp).
configure_file(${pkg}/changelog.in ${gen}/changelog @ONLY)
foreach(doc ${gen}/changelog ${pkg}/${KOVA_PKG_NAME}.1 ${pkg}/${KOVA_PKG_NAME}-cloudsim.1)
    get_filename_component(name ${doc} NAME)
    execute_process(COMMAND gzip -9nc ${doc} OUTPUT_FILE ${gen}/${name}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${gen}/changelog.gz ${pkg}/copyright DESTINATION share/doc/${KOVA_PKG_NAME})
install(FILES ${gen}/${KOVA_PKG_NAME}.1.gz ${gen}/${KOVA_PKG_NAME}-cloudsim.1.gz DESTINATION share/man/man1)

file(WRITE ${gen}/conffiles "/etc/xdg/autostart/${KOVA_PKG_NAME}.desktop\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KOVA_PKG_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT ${KOVA_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KOVA_DEB_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "order-print monitor for shops")
# The synopsis is the summary; CPack indents the body and marks its empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Fetches the shop's paid orders from the cloud ordering service every few
seconds, lists them, and prints for every new order a customer receipt and
kitchen slips on an 80 mm or 58 mm receipt printer, exactly once, in
simplified Chinese, traditional Chinese or English. Starts when the shop's
user logs in.

Includes duridevorekova-cloudsim, a simulator of the cloud service for a
demonstration or a check of the printer.")
# The libraries the executables link, found by dpkg-shlibdeps, and what the program
# needs beside them: the CJK font its receipts are drawn with and the CUPS client.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, cups-client")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${gen}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

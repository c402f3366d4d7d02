# The Debian package (make deb: cpack -G DEB in a Release build without the tests):
# what `cmake --install` installs, under /usr. Its dependencies are the shared
# libraries the programs link (libc6, libstdc++6, libncursesw6, libtinfo6 ...), found
# by dpkg-shlibdeps; man-db's trigger indexes the manual pages, so no maintainer
# script is needed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korva)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "KORVA developers <developers@korva.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "time, billing and accounts receivable for law and accounting firms")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Character-mode programs of the KORVA package for a Linux terminal: the cash\n"
    "receipts, write-up/write-down, timekeeper status and aged work-in-process\n"
    "reports, reverse payment, receipt allocations, transfers, client rates,\n"
    "billing statement options and passwords, with the menu vxsub. They work on\n"
    "the firm's existing data files, shared between stations. vxmkdata makes a\n"
    "sample firm, vxdump shows the data files record by record and vxcheck checks\n"
    "a data directory. See korva(7).")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

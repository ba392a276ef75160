# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME brimlow-pdf-compressor)
set(CPACK_PACKAGE_VENDOR Brimlow)
set(CPACK_PACKAGE_CONTACT "Brimlow <packages@brimlow.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Make PDF documents smaller")
# Lines of at most 80 characters, as Debian's policy asks of a description.
set(CPACK_PACKAGE_DESCRIPTION
  "A desktop program that rewrites PDF documents with Ghostscript and keeps\n\
the result only when it is smaller and faithful (same pages, text, bookmarks\n\
and links). Copies are saved next to the original and never replace a file;\n\
--compress does the same without a window.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.brimlow.example/pdf-compressor")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# Libraries from dpkg-shlibdeps; what is loaded at run time or started is named here: Ghostscript,
# Qt's platform plugins, the font the theme names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ghostscript, qt6-qpa-plugins, fonts-dejavu-core")
# Without afdko's tx, Type 1 fonts stay as they are.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, afdko-bin")
# CPack strips the binary and moves its symbols to a separate -dbgsym package.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_GENERATOR DEB)
include(CPack)

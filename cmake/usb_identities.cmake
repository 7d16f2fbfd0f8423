# The USB identities of the VEK's USB-serial bridge, vendor:product in hexadecimal: the one
# place they are written. The program (src/device), its udev rule, its AppStream metadata
# and its manual page are made from them; a second identity is a second item here.
set(VEK_USB_IDENTITIES 10C4:EA60)

# What the build makes of them, one variable for each place that names them:
#   VEK_USB_IDENTITIES_CXX      "{0x10C4, 0xEA60}" items, for src/device/usb_identities.hpp.in
#   VEK_USB_IDENTITIES_TEXT     "10C4:EA60", for people (the manual page)
#   VEK_UDEV_RULE_LINES         the udev rule's lines, one for each identity
#   VEK_UDEV_VENDORS            the vendors, for the package's udevadm trigger
#   VEK_APPSTREAM_MODALIASES    the AppStream metadata's modalias elements
set(VEK_USB_IDENTITIES_CXX "")
set(VEK_USB_IDENTITIES_TEXT "")
set(VEK_UDEV_RULE_LINES "")
set(VEK_UDEV_VENDORS "")
set(VEK_APPSTREAM_MODALIASES "")
foreach(identity IN LISTS VEK_USB_IDENTITIES)
  if(NOT identity MATCHES "^([0-9A-F][0-9A-F][0-9A-F][0-9A-F]):([0-9A-F][0-9A-F][0-9A-F][0-9A-F])$")
    message(FATAL_ERROR "VEK_USB_IDENTITIES: \"${identity}\" is not VVVV:PPPP in upper-case hexadecimal")
  endif()
  set(vendor ${CMAKE_MATCH_1})
  set(product ${CMAKE_MATCH_2})
  string(TOLOWER ${vendor} vendor_lower)
  string(TOLOWER ${product} product_lower)
  if(NOT VEK_USB_IDENTITIES_TEXT STREQUAL "")
    string(APPEND VEK_USB_IDENTITIES_CXX ", ")
    string(APPEND VEK_USB_IDENTITIES_TEXT ", ")
    string(APPEND VEK_UDEV_RULE_LINES "\n")
    string(APPEND VEK_APPSTREAM_MODALIASES "\n    ")
  endif()
  string(APPEND VEK_USB_IDENTITIES_CXX "{0x${vendor}, 0x${product}}")
  string(APPEND VEK_USB_IDENTITIES_TEXT "${identity}")
  string(APPEND VEK_UDEV_RULE_LINES
    "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"${vendor_lower}\", ATTRS{idProduct}==\"${product_lower}\", "
    "TAG+=\"uaccess\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"")
  list(APPEND VEK_UDEV_VENDORS ${vendor_lower})
  string(APPEND VEK_APPSTREAM_MODALIASES "<modalias>usb:v${vendor}p${product}d*</modalias>")
endforeach()
list(REMOVE_DUPLICATES VEK_UDEV_VENDORS)

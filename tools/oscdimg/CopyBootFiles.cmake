# Copies the CD boot files of the boot-files folder into its Oscdimg folder, each when it exists.
# The NT5 ISOs' boot image "grldr" is the NT5 CD image nt5boot.bin (an El Torito image that runs
# the CD's menu), not the loader file of the same name: the builder writes its "-b" file as a
# no-emulation boot image, which the loader file is not.
foreach(name etfsboot.com efisys.bin)
  if(EXISTS "${DIR}/${name}")
    file(COPY "${DIR}/${name}" DESTINATION "${DIR}/Oscdimg")
  endif()
endforeach()
if(EXISTS "${DIR}/nt5boot.bin")
  file(COPY_FILE "${DIR}/nt5boot.bin" "${DIR}/Oscdimg/grldr")
endif()

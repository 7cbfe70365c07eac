# Copies the CD boot files of the boot-files folder into its Oscdimg folder, each when it exists.
foreach(name etfsboot.com grldr efisys.bin)
  if(EXISTS "${DIR}/${name}")
    file(COPY "${DIR}/${name}" DESTINATION "${DIR}/Oscdimg")
  endif()
endforeach()

# cmake -DKHOST=... -DSONG=... -DOUT=... -P RenderExample.cmake: the release's copy of one of the
# guide's example songs (OUT.json) and its renders, OUT.wav and OUT.mid, as the native build of
# our host makes them (the Windows build writes neither file). Its timeline is not kept.
if(NOT EXISTS "${KHOST}")
  message(FATAL_ERROR "${KHOST} is missing: the examples' renders come from the native build of "
    "khost (scripts/build.sh native, or cmake --build --preset demo-native), built first")
endif()
configure_file("${SONG}" "${OUT}.json" COPYONLY)
execute_process(COMMAND "${KHOST}" play "${SONG}" --wav "${OUT}.wav" --mid "${OUT}.mid"
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "khost play ${SONG}: ${error}")
endif()

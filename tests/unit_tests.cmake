# The sources of the unit test programs that both the native and the Windows build make.
set(UNIT_TEST_SOURCES
  glow_test.cpp
  glow_record_test.cpp
  frame_record_test.cpp
  greeting_test.cpp
  launchers_test.cpp
  pool_test.cpp
  renderer_test.cpp
  riff_reader_test.cpp
  show_test.cpp
  sound_test.cpp
  title_test.cpp
  ending_test.cpp
  drawing_test.cpp
  key_queue_test.cpp
)
# The mixer alone; the native build adds the SDL device's tests to the same program.
set(MIXER_TEST_SOURCES sound_mixer_test.cpp)

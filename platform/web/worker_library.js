// The program's imports when it runs in the page's Web Worker: each hands its work to the worker's
// ProgramThread (program_worker.js), whose waits block the worker until the page answers through
// the memory they share. No import returns to the browser, so this build needs no ASYNCIFY.
mergeInto(LibraryManager.library, {
  web_open_display: function(width, height) {
    ProgramThread.openDisplay(function() { return HEAPU8.buffer; }, width, height);
  },
  web_set_title: function(title) {
    ProgramThread.setTitle(UTF8ToString(title));
  },
  web_title_is: function(title) {
    return ProgramThread.titleIs(UTF8ToString(title)) ? 1 : 0;
  },
  // The frame is handed over only when complete, and only by this thread: nothing to hold.
  web_frame_access: function(held) {},
  web_frame_complete: function() {
    ProgramThread.frameComplete();
  },
  web_take_key: function(text, capacity) {
    var key = ProgramThread.takeKey();
    if (key === null) return -1;
    return stringToUTF8(key, text, capacity);
  },
  web_refreshes: function() {
    return ProgramThread.refreshes();
  },
  web_clock_ms: function() {
    return ProgramThread.clockMs();
  },
  web_has_simd: function() {
    return ProgramThread.hasSimd() ? 1 : 0;
  },
  web_sleep_ms: function(ms) {
    ProgramThread.sleep(ms);
  },
  web_wait_retrace: function() {
    ProgramThread.waitRetrace();
  },
  web_wait_key: function() {
    ProgramThread.waitKey();
  },
  web_show_box: function(caption, text) {
    ProgramThread.showBox(UTF8ToString(caption), UTF8ToString(text));
  },
  web_end_program: function(code) {
    ProgramThread.endProgram(code);
  },
  web_audio_open: function() {
    return ProgramThread.openAudio();
  },
  web_audio_close: function() {
    ProgramThread.closeAudio();
  },
});

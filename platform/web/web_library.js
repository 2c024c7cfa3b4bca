// The program's imports in the browser: each hands its work to the page (page.js, FireworksPage).
//
// The waiting imports are listed in the build's ASYNCIFY_IMPORTS: they unwind the WebAssembly stack
// with Asyncify.handleSleep, let the browser run, and rewind into the program when the page calls
// the wake-up function.
mergeInto(LibraryManager.library, {
  web_open_display: function(width, height) {
    FireworksPage.openDisplay(function() { return HEAPU8.buffer; }, width, height);
  },
  web_set_title: function(title) {
    document.title = UTF8ToString(title);
  },
  web_title_is: function(title) {
    return document.title === UTF8ToString(title) ? 1 : 0;
  },
  web_frame_access: function(held) {
    FireworksPage.frameHeld(held !== 0);
  },
  web_frame_complete: function() {
    FireworksPage.frameComplete();
  },
  web_take_key: function(text, capacity) {
    var key = FireworksPage.takeKey();
    if (key === null) return -1;
    return stringToUTF8(key, text, capacity);
  },
  web_refreshes: function() {
    return FireworksPage.refreshes();
  },
  web_clock_ms: function() {
    return FireworksPage.clockMs();
  },
  web_has_simd: function() {
    return FireworksPage.hasSimd() ? 1 : 0;
  },
  web_sleep_ms: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) { FireworksPage.sleep(ms, wakeUp); });
  },
  web_wait_retrace: function() {
    return Asyncify.handleSleep(function(wakeUp) { FireworksPage.waitRetrace(wakeUp); });
  },
  web_wait_key: function() {
    return Asyncify.handleSleep(function(wakeUp) { FireworksPage.waitKey(wakeUp); });
  },
  web_show_box: function(caption, text) {
    var captionText = UTF8ToString(caption);
    var bodyText = UTF8ToString(text);
    return Asyncify.handleSleep(function(wakeUp) { FireworksPage.showBox(captionText, bodyText, wakeUp); });
  },
  web_end_program: function(code) {
    return Asyncify.handleSleep(function() { FireworksPage.endProgram(code); });
  },
  web_audio_open: function() {
    return Asyncify.handleSleep(function(wakeUp) { FireworksPage.openAudio(wakeUp); });
  },
  web_audio_close: function() {
    FireworksPage.closeAudio();
  },
});

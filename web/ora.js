// The program's clock, read once to seed the generator, comes from the page:
// a shared link replays the same random values.
mergeInto(LibraryManager.library, {
  time: function (ptr) {
    var ora = Module.velmirtoOra ? Module.velmirtoOra() : (Date.now() / 1000) | 0;
    if (ptr) HEAP32[ptr >> 2] = ora;
    return ora;
  },
});

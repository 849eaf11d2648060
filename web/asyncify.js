// Appended to the program's script (--post-js), inside its scope.
//
// Asyncify wraps every export of the module in a function that tracks which
// exports a wait unwinds through. That costs more than a push itself, and
// with exceptions every push inside a try goes out to the page's script and
// back in through an export (invoke_*). Only the outermost export, the one
// the page called, needs tracking: a wait unwinds and rewinds through the
// others as through any call inside the module.
if (typeof Asyncify === 'object' && Asyncify.instrumentWasmExports) {
  (function () {
    // The stack of each wait is kept on the heap: with none left the unwind
    // would write from address 0 on. Better to stop at once.
    var alloca = Asyncify.allocateData;
    Asyncify.allocateData = function () {
      var dati = alloca();
      if (!dati) abort('no heap left to wait for a key');
      return dati;
    };

    var strumenta = Asyncify.instrumentWasmExports;
    Asyncify.instrumentWasmExports = function (esportazioni) {
      var strumentate = strumenta(esportazioni);
      var scelte = {};
      for (var nome in esportazioni) scelte[nome] = scegli(esportazioni[nome], strumentate[nome]);
      return scelte;
    };
    function scegli(nuda, strumentata) {
      if (typeof nuda !== 'function') return nuda;
      if (nuda.length > 5) {
        return function () {
          return (Asyncify.exportCallStack.length ? nuda : strumentata).apply(null, arguments);
        };
      }
      return function (a, b, c, d, e) {
        return Asyncify.exportCallStack.length ? nuda(a, b, c, d, e) : strumentata(a, b, c, d, e);
      };
    }
  })();
}

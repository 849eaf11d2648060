#ifndef VELMIRTO_LEZIONE_H
#define VELMIRTO_LEZIONE_H

// The page's copy of the sources has this hook before each step of push and
// pop and around their calls. While the lesson is off it costs a load and a
// test: the call, and the wait for the page behind it, stay off the path.
extern int velmirto_lezione;
void velmirto_fermata(int passo, const void* locale);

#define VELMIRTO_FERMATA(passo, locale) \
  (velmirto_lezione != 0 ? velmirto_fermata(passo, locale) : void())

#endif

/* One use count of SANE per process. sane_init runs on the first
   qvSaneAcquire, sane_exit on the qvSaneRelease that ends the last use, so
   that the next first use reads SANE's configuration again. Every module
   that opens SANE devices takes SANE through these calls, never through
   sane_init/sane_exit itself. Safe from several threads. */
#ifndef QVSANE_SANEUSE_H
#define QVSANE_SANEUSE_H

/* Starts SANE if no use holds it; true when SANE is running and the caller
   holds one use (to give back with qvSaneRelease). */
bool qvSaneAcquire();
/* Gives back one use; SANE ends with the last. A release without a use is
   ignored. */
void qvSaneRelease();
/* Uses held now (for tests). */
int qvSaneUses();

#endif

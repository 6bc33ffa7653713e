// The GObject peer of figure 4: a minimal type derived from GObject, made with g_object_new
// and freed with g_object_unref in a loop.
#include <glib-object.h>

#define PEER_TYPE_MIN (peer_min_get_type())
G_DECLARE_FINAL_TYPE(PeerMin, peer_min, PEER, MIN, GObject)

struct _PeerMin {
  GObject parent;
  gint32 value;
};

G_DEFINE_TYPE(PeerMin, peer_min, G_TYPE_OBJECT)

static void peer_min_class_init(PeerMinClass* klass) { (void)klass; }

static void peer_min_init(PeerMin* self) { self->value = 0; }

void peerGObjectCycles(long n);

void peerGObjectCycles(long n) {
  for (long i = 0; i < n; ++i) {
    PeerMin* o = g_object_new(PEER_TYPE_MIN, NULL);
    o->value = (gint32)i;
    g_object_unref(o);
  }
}

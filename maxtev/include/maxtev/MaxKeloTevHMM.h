// What the hierarchical hidden Markov model adds to the model externals:
// states, transition mode, regression estimator, the high-level prior,
// transitions and exit transitions, the recognition algorithm, class
// parameters, dump lines, "reset" and the detailed per-class results.
#pragma once

#include "maxtev/MaxKeloTevObject.h"
#include "quenormax/enumitems.h"

#include "tev/tev_hhmm.h"

#include <cmath>

namespace maxtev {

// Hooks for the hierarchical HMM are static functions that work on the object passed to them and
// keep no state of their own. init() declares the attributes and the reset message; getAttribute()
// and setAttribute() then tell the attributes apart by name, so a name has to be spelt alike in
// all three. Scalar settings live in the model's configuration, while prior, transition and exit
// transition are vectors of the model sized by its number of classes. Settings of a single class
// go through a copy that is changed and stored back, and results leave through an Outbox.
template <bool Bimodal> struct Hooks<tev::HierarchicalHMM, Bimodal> {
  using Model = tev::HierarchicalHMM;
  using Obj = MaxKeloTevObject<Model, Bimodal>;
  using E = Ext<Model, Bimodal>;

  // A list answer of n atoms in the caller's array when it has room.
  static t_max_err answer(long *ac, t_atom **av, long n)
  {
    // On entry *ac is the room in *av, on return the number of atoms: with room for 4 and n = 3
    // the array is kept and *ac becomes 3.
    if (*av && *ac >= n && n > 0) {
      *ac = n;
      return 0;
    }
    if (n == 0) {
      *ac = 0;
      return 0;
    }
    // An array that is too small is replaced, not grown, so its contents are lost. It must have
    // come from sysmem, and the new one passes to the caller.
    if (*av)
      sysmem_freeptr(*av);
    *av = reinterpret_cast<t_atom *>(sysmem_newptr(n * long(sizeof(t_atom))));
    // A failed allocation leaves a null array with a count of 0, so the caller never sees a count
    // without atoms behind it.
    if (!*av) {
      *ac = 0;
      return -4;
    }
    *ac = n;
    return 0;
  }

  // Single values are written straight to *av, so the caller must supply room for one atom; only
  // the list attributes go through answer(), which may replace the array. An unknown name gives
  // -1.
  static t_max_err getAttribute(Obj *x, std::string const &n, long *ac, t_atom **av)
  {
    Model &m = *x->model;
    auto &cfg = m.configuration;
    if (n == "states") {
      *ac = 1;
      atom_setlong(*av, cfg.states.get());
    } else if (n == "transitionmode") {
      *ac = 1;
      atom_setsym(
          *av, gensym(cfg.transition_mode.get() == tev::HMM::LeftRight ? "left-right" : "ergodic"));
    } else if (n == "regression_estimator") {
      *ac = 1;
      int e = cfg.regression_estimator.get();
      // Any estimator value other than 1 and 2 reads as "full".
      atom_setsym(*av, gensym(e == 1 ? "windowed" : e == 2 ? "likeliest" : "full"));
    } else if (n == "algorithm") {
      *ac = 1;
      atom_setsym(*av, gensym(cfg.hierarchical.get() ? "hierarchical" : "parallel"));
    } else if (n == "prior" || n == "exittransition") {
      std::vector<double> const &v = n == "prior" ? m.prior : m.exit_transition;
      if (t_max_err r = answer(ac, av, long(v.size())))
        return r;
      for (std::size_t i = 0; i < v.size(); ++i)
        atom_setfloat(*av + i, v[i]);
    } else if (n == "transition") {
      std::size_t k = m.transition.size();
      if (t_max_err r = answer(ac, av, long(k * k)))
        return r;
      // The matrix is flattened row by row: with k = 3, the element in row 1, column 2 goes to
      // atom 1 * 3 + 2 = 5. The second bound on j avoids reading past the end of a shorter row.
      for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = 0; j < k && j < m.transition[i].size(); ++j)
          atom_setfloat(*av + i * k + j, m.transition[i][j]);
    } else {
      return -1;
    }
    return 0;
  }

  // A wrong type falls through to the final -1 just as an unknown name does. Only the algorithm
  // branch writes replay; elsewhere the caller's value stands.
  static t_max_err setAttribute(Obj *x, std::string const &n, long ac, t_atom *av, bool &replay)
  {
    Model &m = *x->model;
    auto &cfg = m.configuration;
    if (ac < 1)
      return -1;
    if (n == "states" && isNumber(av)) {
      // Playing is stopped before the number of states changes, whereas a change of algorithm asks
      // for a replay instead.
      E::stopPlaying(x);
      t_atom_long v = atom_getlong(av);
      // A negative number becomes 0 before the conversion, because as unsigned -1 would turn into
      // a huge count of states.
      cfg.states.set(v < 0 ? 0u : unsigned(v));
      return 0;
    }
    if (n == "algorithm" && atom_gettype(av) == A_SYM) {
      if (quenormax::EnumItemOrRefuse(&x->ob, gensym("algorithm"), atom_getsym(av)) < 0)
        return -1;
      // Symbols can be compared by pointer, since gensym returns the same one for the same text.
      // Names outside the enum were refused above, so what is not "parallel" means hierarchical.
      cfg.hierarchical.set(atom_getsym(av) != gensym("parallel"));
      replay = x->play != 0;
      return 0;
    }
    if (n == "transitionmode" && atom_gettype(av) == A_SYM) {
      if (quenormax::EnumItemOrRefuse(&x->ob, gensym("transitionmode"), atom_getsym(av)) < 0)
        return -1;
      cfg.transition_mode.set(atom_getsym(av) == gensym("left-right") ? tev::HMM::LeftRight
                                                                      : tev::HMM::Ergodic);
      return 0;
    }
    if (n == "prior")
      return prior(x, ac, av);
    if (n == "transition")
      return trans(x, ac, av);
    if (n == "exittransition")
      return transexit(x, ac, av);
    // The estimator exists only for bimodal models, matching init(); for the others this name ends
    // in -1.
    if (Bimodal && n == "regression_estimator" && atom_gettype(av) == A_SYM) {
      t_symbol *s = atom_getsym(av);
      if (s == gensym("full"))
        cfg.regression_estimator.set(tev::HMM::Full);
      else if (s == gensym("windowed"))
        cfg.regression_estimator.set(tev::HMM::Windowed);
      else if (s == gensym("likeliest"))
        cfg.regression_estimator.set(tev::HMM::Likeliest);
      else {
        object_post(&x->ob, "regression_estimator must be 'full', 'windowed' or 'likeliest'");
        return -1;
      }
      return 0;
    }
    return -1;
  }

  // Takes either the word "ergodic" or one weight per class, and stores the weights so that they
  // sum to 1. While the model has no classes there is nothing to size the prior by: the call
  // succeeds and stores nothing.
  static t_max_err prior(Obj *x, long ac, t_atom *av)
  {
    Model &m = *x->model;
    std::size_t n = m.models.size();
    if (n == 0)
      return 0;
    if (atom_gettype(av) == A_SYM && atom_getsym(av) == gensym("ergodic")) {
      // Each class gets an equal share, for example 0.25 with four classes.
      m.prior.assign(n, 1. / double(n));
      return 0;
    }
    if (std::size_t(ac) != n) {
      object_post(&x->ob, "'prior' - bad arguments");
      return -1;
    }
    // The values are gathered in a local vector, so a list refused halfway leaves the model's
    // prior as it was.
    std::vector<double> v(n);
    double sum = 0.;
    for (std::size_t i = 0; i < n; ++i) {
      v[i] = atom_getfloat(av + i);
      // This test has to come before the one for negative values: NaN < 0 is false, so NaN would
      // pass that one.
      if (!std::isfinite(v[i])) {
        object_post(&x->ob, "'prior' - bad arguments");
        return -1;
      }
      if (v[i] < 0.) {
        object_post(&x->ob, "'prior': probabilities must be positive");
        return -1;
      }
      sum += v[i];
    }
    // Nor can a prior whose sum overflows be normalised.
    if (!std::isfinite(sum)) {
      object_post(&x->ob, "'prior' - bad arguments");
      return -1;
    }
    // An all-zero prior cannot be normalised.
    if (!(sum > 0.)) {
      object_post(&x->ob, "'prior': probabilities must be positive");
      return -1;
    }
    // Weights of 1 and 3 have the sum 4 and are stored as 0.25 and 0.75.
    for (auto &p : v)
      p /= sum;
    m.prior = v;
    return 0;
  }

  // Takes "ergodic" or the whole matrix, n * n values row by row, so three classes need exactly
  // nine. Unlike the prior, the numbers are stored as given, without scaling the rows.
  static t_max_err trans(Obj *x, long ac, t_atom *av)
  {
    Model &m = *x->model;
    std::size_t n = m.models.size();
    if (n == 0)
      return 0;
    if (atom_gettype(av) == A_SYM && atom_getsym(av) == gensym("ergodic")) {
      m.transition.assign(n, std::vector<double>(n, 1. / double(n)));
      return 0;
    }
    // Every value checked before any is stored: a number that is not finite
    // could be neither used nor written.
    bool finite = std::size_t(ac) == n * n;
    // The count is part of the loop condition, so a list of the wrong length is refused without
    // reading an atom beyond its end.
    for (std::size_t i = 0; finite && i < n * n; ++i)
      finite = std::isfinite(atom_getfloat(av + i));
    if (!finite) {
      object_post(&x->ob, "'trans' - bad arguments");
      return -1;
    }
    m.transition.assign(n, std::vector<double>(n, 0.));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        m.transition[i][j] = atom_getfloat(av + i * n + j);
    return 0;
  }

  // Takes one exit probability per class, or "ergodic" for the same value everywhere. The values
  // are not divided by their sum as in prior(): each belongs to its own class.
  static t_max_err transexit(Obj *x, long ac, t_atom *av)
  {
    Model &m = *x->model;
    std::size_t n = m.models.size();
    if (n == 0)
      return 0;
    if (atom_gettype(av) == A_SYM && atom_getsym(av) == gensym("ergodic")) {
      // "ergodic 0.2" gives every class 0.2; the word alone gives 0.1.
      const double p = ac >= 2 ? atom_getfloat(av + 1) : 0.1;
      if (!std::isfinite(p)) {
        object_post(&x->ob, "'transexit' - bad arguments");
        return -1;
      }
      m.exit_transition.assign(n, p);
      return 0;
    }
    if (std::size_t(ac) != n) {
      object_post(&x->ob, "'transexit' - bad arguments");
      return -1;
    }
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
      v[i] = atom_getfloat(av + i);
      if (!std::isfinite(v[i])) {
        object_post(&x->ob, "'transexit' - bad arguments");
        return -1;
      }
      if (v[i] < 0.) {
        object_post(&x->ob, "'transexit': probabilities must be positive");
        return -1;
      }
    }
    m.exit_transition = v;
    return 0;
  }

  // A copy of the label's parameters (the defaults when it has none).
  static tev::ClassParameters<tev::HMM> classEntry(Obj *x, std::string const &label)
  {
    // The configuration itself, seen as ClassParameters, serves as the defaults. As the result is
    // a copy, changing it has no effect on the model until storeClassEntry() is called.
    auto &cfg = x->model->configuration;
    auto it = cfg.class_parameters.find(label);
    return it != cfg.class_parameters.end()
               ? it->second
               : static_cast<tev::ClassParameters<tev::HMM> const &>(cfg);
  }
  static void storeClassEntry(Obj *x, std::string const &label,
                              tev::ClassParameters<tev::HMM> const &p)
  {
    // This replaces the label's entry or creates it. From then on classEntry() finds the entry
    // instead of the defaults, and dumpClass() has a line to write for the label.
    x->model->configuration.class_parameters.insert_or_assign(label, p);
  }

  // Sets one parameter of one class. There is no return value, so problems are reported as object
  // errors. If set() throws, the store is never reached and the class keeps its former parameters.
  static void setClass(Obj *x, std::string const &label, t_symbol *name, long ac, t_atom *av)
  {
    if (name == gensym("states")) {
      if (ac < 1 || !isNumber(av)) {
        object_error(&x->ob, "Invalid attribute type");
        return;
      }
      try {
        t_atom_long v = atom_getlong(av);
        auto p = classEntry(x, label);
        p.states.set(v < 0 ? 0u : unsigned(v));
        storeClassEntry(x, label, p);
      } catch (std::exception const &) {
        object_error(&x->ob, "An error occured while setting the attribute");
      }
    } else if (name == gensym("transitionmode")) {
      if (ac < 1 || atom_gettype(av) != A_SYM ||
          quenormax::EnumItemOrRefuse(&x->ob, name, atom_getsym(av)) < 0)
        return;
      try {
        auto p = classEntry(x, label);
        p.transition_mode.set(atom_getsym(av) == gensym("left-right") ? tev::HMM::LeftRight
                                                                      : tev::HMM::Ergodic);
        storeClassEntry(x, label, p);
      } catch (std::exception const &e) {
        object_error(&x->ob, "%s", e.what());
      }
    } else {
      object_error(&x->ob, "Invalid attribute name");
    }
  }

  static void dumpClass(Obj *x, std::string const &label, Lists &out)
  {
    auto &cfg = x->model->configuration;
    auto it = cfg.class_parameters.find(label);
    // Only classes with an entry of their own are listed; one that runs on the defaults adds no
    // line. An entry for label a with 10 states gives "dump class a states 10".
    if (it == cfg.class_parameters.end())
      return;
    out.push_back({symAtom("dump"), symAtom("class"), symAtom(label.c_str()), symAtom("states"),
                   longAtom(t_atom_long(it->second.states.get()))});
  }

  static void dump(Obj *x)
  {
    // The scratch array must hold at least three atoms. Unlike dumpClass(), which adds to a list
    // for its caller, this sends the global setting at once.
    t_atom *a = x->scratchAtoms;
    atom_setsym(a, gensym("dump"));
    atom_setsym(a + 1, gensym("states"));
    atom_setlong(a + 2, x->model->configuration.states.get());
    sendList(x->outlets[4], 3, a);
  }

  static void reset(Obj *x, t_symbol *, long, t_atom *)
  {
    // An exception from the model ends here as an object error and does not travel on to the
    // sender of the message.
    try {
      x->model->reset();
    } catch (std::exception const &e) {
      object_error(&x->ob, "%s", e.what());
    }
  }

  // Several attributes name the same field, such as attrSym or attrArray. That works because each
  // has its own accessors, which take the place of direct access to the field; an attribute added
  // without them would share its value with the others.
  static void init(t_class *c)
  {
    CLASS_ATTR_LONG(c, "states", 0, Obj, attrLong);
    CLASS_ATTR_ACCESSORS(c, "states", E::getAttributeGuarded, E::setAttributeGuarded);
    CLASS_ATTR_FILTER_MIN(c, "states", 1);
    CLASS_ATTR_STYLE_LABEL(c, "states", 0, "auto", "Number of hidden states");
    CLASS_ATTR_ORDER(c, "states", 0, "11");
    if (Bimodal) {
      CLASS_ATTR_SYM(c, "regression_estimator", 0, Obj, attrSym);
      CLASS_ATTR_ACCESSORS(c, "regression_estimator", E::getAttributeGuarded,
                           E::setAttributeGuarded);
      // These words must match the ones getAttribute() returns and setAttribute() compares with;
      // the same holds for the other enums below.
      CLASS_ATTR_ENUM(c, "regression_estimator", 0, "full windowed likeliest");
      CLASS_ATTR_LABEL(c, "regression_estimator", 0, "Regression estimator");
      CLASS_ATTR_ORDER(c, "regression_estimator", 0, "12");
    }
    CLASS_ATTR_SYM(c, "transitionmode", 0, Obj, attrSym);
    CLASS_ATTR_ACCESSORS(c, "transitionmode", E::getAttributeGuarded, E::setAttributeGuarded);
    CLASS_ATTR_ENUM(c, "transitionmode", 0, "ergodic left-right");
    CLASS_ATTR_LABEL(c, "transitionmode", 0, "Transition Mode");
    CLASS_ATTR_ORDER(c, "transitionmode", 0, "13");
    CLASS_ATTR_FLOAT_VARSIZE(c, "prior", 0, Obj, attrArray, attrArraySize, 1024);
    CLASS_ATTR_ACCESSORS(c, "prior", E::getAttributeGuarded, E::setAttributeGuarded);
    CLASS_ATTR_STYLE_LABEL(c, "prior", 0, "auto", "High-level prior probabilities");
    CLASS_ATTR_ORDER(c, "prior", 0, "14");
    // The declared maximum of 1024 values corresponds to a matrix of 32 classes, as 32 * 32 =
    // 1024.
    CLASS_ATTR_FLOAT_VARSIZE(c, "transition", 0, Obj, attrArray, attrArraySize, 1024);
    CLASS_ATTR_ACCESSORS(c, "transition", E::getAttributeGuarded, E::setAttributeGuarded);
    CLASS_ATTR_STYLE_LABEL(c, "transition", 0, "auto", "High-level transition matrix");
    CLASS_ATTR_ORDER(c, "transition", 0, "15");
    CLASS_ATTR_FLOAT_VARSIZE(c, "exittransition", 0, Obj, attrArray, attrArraySize, 1024);
    CLASS_ATTR_ACCESSORS(c, "exittransition", E::getAttributeGuarded, E::setAttributeGuarded);
    CLASS_ATTR_STYLE_LABEL(c, "exittransition", 0, "auto",
                           "High-level exit transition probabilities");
    CLASS_ATTR_ORDER(c, "exittransition", 0, "16");
    CLASS_ATTR_SYM(c, "algorithm", 0, Obj, attrSym);
    CLASS_ATTR_ACCESSORS(c, "algorithm", E::getAttributeGuarded, E::setAttributeGuarded);
    CLASS_ATTR_ENUM(c, "algorithm", 0, "hierarchical parallel");
    CLASS_ATTR_LABEL(c, "algorithm", 0, "Recognition algorithm");
    CLASS_ATTR_ORDER(c, "algorithm", 0, "17");
    class_addmethod(c, E::template handler<reset>("reset"), "reset", A_GIMME, 0);
  }

  // The state values and the output values of a class use the same stretch of the buffer in turn,
  // so the longer of the two decides its size.
  static std::size_t detailCount(tev::SingleClassHMM const &c)
  {
    return std::max<std::size_t>(c.numStates(), c.results.output_values.size());
  }

  // Sends several lists per class, then one list over all classes. One buffer serves them all:
  // values start at atom 3, and sendDetail() is told only how many values there are, not the three
  // atoms in front.
  static void outputDetailedResults(Obj *x, quenormax::Outbox &out)
  {
    Model &m = *x->model;
    std::vector<t_atom> &a = *x->outputAtoms;
    bool hierarchical = m.configuration.hierarchical.get();
    std::size_t n = m.models.size(), k = 0;
    std::size_t need = n + 1;
    // The buffer is sized once for the longest list: two classes with at most 10 states and 3
    // output values need max(2 + 1, 3 + 10) = 13 atoms.
    for (auto &e : m.models)
      need = std::max(need, 3 + detailCount(e.second));
    setAtoms(a, need);
    for (auto &e : m.models) {
      tev::SingleClassHMM const &c = e.second;
      t_atom label;
      labelToAtom(e.first, &label);
      if (Bimodal) {
        // The smaller of the two sizes is used, so a result vector shorter than the output
        // dimension is not read past its end.
        std::size_t nv =
            std::min<std::size_t>(std::size_t(x->outputDimension), c.results.output_values.size());
        for (std::size_t i = 0; i < nv; ++i)
          atom_setfloat(&a[3 + i], c.results.output_values[i]);
        E::sendDetail(x, out, label, "output", a, nv);
      }
      // Parallel recognition: the class's own forward variables.
      unsigned int N = c.numStates();
      for (unsigned int s = 0; s < N; ++s) {
        double v = 0.;
        if (hierarchical) {
          // In hierarchical mode a state's value is the sum over the arrays in alpha_h: 0.1, 0.2
          // and 0.05 give 0.35. An array too short for this state counts as 0.
          for (auto const &h : c.alpha_h)
            v += s < h.size() ? h[s] : 0.;
        } else {
          v = s < c.alpha.size() ? c.alpha[s] : 0.;
        }
        atom_setfloat(&a[3 + s], v);
      }
      E::sendDetail(x, out, label, "alpha", a, N);
      atom_setfloat(&a[3], c.results.progress);
      E::sendDetail(x, out, label, "progress", a, 1);
      if (hierarchical) {
        atom_setfloat(&a[3], c.results.exit_likelihood);
        E::sendDetail(x, out, label, "exitlikelihood", a, 1);
      }
      atom_setfloat(&a[3], c.results.log_likelihood);
      E::sendDetail(x, out, label, "loglikelihood", a, 1);
      // k counts the classes in the order the loop visits them, so the likelihoods must be stored
      // in that same order. A class beyond the end of that vector is reported as 0.
      atom_setfloat(&a[3], k < m.results.smoothed_normalized_likelihoods.size()
                               ? m.results.smoothed_normalized_likelihoods[k]
                               : 0.);
      E::sendDetail(x, out, label, "likelihood", a, 1);
      ++k;
    }
    k = 0;
    // This list starts at atom 0 and overwrites the buffer, so it has to follow the per-class
    // lists. In parallel mode it is still sent, with a 0 for each class, so its length does not
    // depend on the algorithm.
    for (auto &e : m.models)
      atom_setfloat(&a[k++], hierarchical ? e.second.results.exit_likelihood : 0.);
    out.anything(x->outlets[0], gensym("exitlikelihood"), long(n), a.data());
  }
};

} // namespace maxtev
